#include "app/bridge.h"

#include <gtest/gtest.h>

namespace app {
namespace {

class NoHost : public Host {
 public:
  std::expected<std::filesystem::path, std::string> app_data_dir() override {
    return std::filesystem::temp_directory_path();
  }
  std::expected<std::string, std::string> plan_path() override { return std::unexpected(std::string("no plan")); }
  engine::Date today() override { return engine::make_date(2026, 6, 15); }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int) override {}
  void post_to_main(std::function<void()> fn) override { fn(); }
};

TEST(Bridge, EnvelopesCarryAnswersAndRejectionsAsValues) {
  struct Case {
    Reply reply;
    std::string envelope;
  } cases[] = {
      {{true, "null"}, R"({"ok":true,"value":null})"},
      {{true, R"({"blocked":false})"}, R"({"ok":true,"value":{"blocked":false}})"},
      {{false, R"({"code":"error","detail":"x"})"}, R"({"ok":false,"error":{"code":"error","detail":"x"}})"},
      {{false, R"("Command nope not found")"}, R"({"ok":false,"error":"Command nope not found"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reply_envelope(c.reply), c.envelope);
    EXPECT_TRUE(nlohmann::json::accept(reply_envelope(c.reply)));
  }
}

// A call the bridge cannot read, and a name no command has, are the page's
// mistakes: each is refused as a failure of the system, its text kept.
TEST(Bridge, RequestsThatCannotBeReadAreRefusedWithText) {
  NoHost host;
  struct Case {
    std::string request;
    std::string starts;
  } cases[] = {
      {"not json", "bad request: "},
      {"", "bad request: "},
      // Bytes that are not UTF-8 (a lone surrogate as WTF-8, a stray 0xFF)
      // are quoted by the reader's message and must not stop the reply.
      {"\xff\xfe{", "bad request: "},
      {"{\"name\":\"\xed\xa0\x80\"}", "bad request: "},
      {R"({"name":"\ud800"})", "bad request: "},
      {R"({"args":{}})", "bad request: a command name is required"},
      {R"({"name":5})", "bad request: a command name is required"},
      {R"({"name":null})", "bad request: a command name is required"},
      {R"({"name":["startup_state"]})", "bad request: a command name is required"},
      {R"(["startup_state", {}])", "bad request: a command name is required"},
      {R"({"name":"startup_state","args":[]})", "bad request: the arguments must be an object"},
      {R"({"name":"startup_state","args":null})", "bad request: the arguments must be an object"},
      {R"({"name":"startup_state","args":"{}"})", "bad request: the arguments must be an object"},
      {R"({"name":"no_such_command","args":{}})", "Command no_such_command not found"},
      {"{\"name\":\"startup_state\",\"args\":{\"a\":" + std::string(3000, '[') + std::string(3000, ']') + "}}",
       "bad request: "},
      {"{\"name\":\"startup_state\",\"args\":{\"a\":\"" + std::string(kMaxRequestBytes, 'x') + "\"}}",
       "bad request: a call may carry at most"},
  };
  for (const Case& c : cases) {
    Reply got;
    dispatch_request(host, c.request, [&](Reply r) { got = std::move(r); });
    EXPECT_FALSE(got.ok) << c.request.substr(0, 80);
    auto rejection = nlohmann::json::parse(got.json);
    ASSERT_TRUE(rejection.is_object()) << got.json;
    EXPECT_EQ(rejection.value("code", ""), "error") << got.json;
    EXPECT_EQ(rejection.value("rule", ""), "system") << got.json;
    EXPECT_EQ(rejection.size(), 3u) << got.json;
    EXPECT_TRUE(rejection.value("detail", "").starts_with(c.starts)) << got.json;
    EXPECT_TRUE(nlohmann::json::accept(reply_envelope(got)));
  }
}

TEST(Bridge, NestingFarPastAnyFormStillReachesTheDispatcher) {
  NoHost host;
  // A thousand levels is within the limit: the dispatcher, not the bridge,
  // answers (here that the name is unknown).
  const std::string request =
      "{\"name\":\"no_such_command\",\"args\":{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + "}}";
  Reply got;
  dispatch_request(host, request, [&](Reply r) { got = std::move(r); });
  EXPECT_EQ(got.json, R"({"code":"error","detail":"Command no_such_command not found","rule":"system"})");
}

// Reading a call costs a small multiple of its size: an ignored array of
// many tiny values is refused once it passes that, while a long list a page
// might send still reaches the dispatcher.
TEST(Bridge, ManyTinyValuesAreRefusedBeforeTheyCostMemory) {
  NoHost host;
  auto array_of_zeros = [](std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "0" : ",0";
    return out + "]";
  };
  struct Case {
    std::size_t zeros;
    std::string answer_starts;
  } cases[] = {
      {20'000, "Command no_such_command not found"},
      {2'000'000, "bad request: the call holds more values than a call of its size may"},
  };
  for (const Case& c : cases) {
    const std::string request = R"({"name":"no_such_command","args":{"ignored":)" + array_of_zeros(c.zeros) + "}}";
    Reply got;
    dispatch_request(host, request, [&](Reply r) { got = std::move(r); });
    EXPECT_TRUE(nlohmann::json::parse(got.json).value("detail", "").starts_with(c.answer_starts))
        << c.zeros << ": " << got.json;
  }
}

// The check of a call's cost walks it once: a call of many empty objects
// costs its walk in proportion to its size, however many there are, and is
// answered (or refused once past the budget) like any other.
TEST(Bridge, ACallOfManyEmptyObjectsIsWalkedOnce) {
  NoHost host;
  struct Case {
    std::size_t objects;
    std::string answer_starts;
  } cases[] = {
      {10'240, "Command no_such_command not found"},
      {100'000, "bad request: the call holds more values than a call of its size may"},
  };
  for (const Case& c : cases) {
    std::string request = R"({"name":"no_such_command","args":{},"pad":[{})";
    for (std::size_t i = 1; i < c.objects; ++i) request += ",{}";
    request += "]}";
    Reply got;
    dispatch_request(host, request, [&](Reply r) { got = std::move(r); });
    EXPECT_TRUE(nlohmann::json::parse(got.json).value("detail", "").starts_with(c.answer_starts))
        << c.objects << ": " << got.json;
  }
}

}  // namespace
}  // namespace app
