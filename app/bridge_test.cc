#include "app/bridge.h"

#include <gtest/gtest.h>

namespace app {
namespace {

class NoHost : public Host {
 public:
  std::filesystem::path app_data_dir() override { return std::filesystem::temp_directory_path(); }
  std::string version() override { return "1.3.8"; }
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

TEST(Bridge, RequestsThatCannotBeReadAreRefusedWithText) {
  NoHost host;
  struct Case {
    std::string request;
    std::string starts;
  } cases[] = {
      {"not json", "bad request: "},
      {R"({"args":{}})", "bad request: a command name is required"},
      {R"({"name":5})", "bad request: a command name is required"},
      {R"({"name":"no_such_command","args":{}})", "Command no_such_command not found"},
  };
  for (const Case& c : cases) {
    Reply got;
    dispatch_request(host, c.request, [&](Reply r) { got = std::move(r); });
    EXPECT_FALSE(got.ok) << c.request;
    auto text = nlohmann::json::parse(got.json);
    ASSERT_TRUE(text.is_string()) << got.json;
    EXPECT_TRUE(text.get<std::string>().starts_with(c.starts)) << got.json;
  }
}

}  // namespace
}  // namespace app
