// The answers of the two slowest previews on the heavy plan, byte for byte:
// the delete preview and the payoff plan preview. Both are tuned for speed;
// any such change must leave every byte of every answer here as it was, and
// these digests (taken before the tuning began) are what show that it did.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"
#include "bench/heavy_plan.h"
#include "db-writer/db_writer.h"
#include "engine/engine.h"

namespace {

namespace fs = std::filesystem;

// FNV-1a over the whole text: not a secure hash, but any changed, missing or
// extra byte moves it.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

class TestHost : public app::Host {
 public:
  TestHost(fs::path dir, std::string plan) : dir_(std::move(dir)), plan_(std::move(plan)) {}
  std::expected<fs::path, std::string> app_data_dir() override { return dir_; }
  std::expected<std::string, std::string> plan_path() override { return plan_; }
  engine::Date today() override { return engine::make_date(2026, 6, 15); }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int) override {}
  void post_to_main(std::function<void()> fn) override { fn(); }

 private:
  fs::path dir_;
  std::string plan_;
};

struct DigestCase {
  std::string_view what;
  std::string_view command;
  std::string_view args;
  std::size_t bytes;
  std::uint64_t digest;
};

// The heavy plan written around June 2026, previewed on 15 June 2026: the
// clock cannot move the months answered.
class HeavyPlanPreviews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/merivane-preview-digest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = new fs::path(tmpl);
    auto r = bench::write_heavy_plan(db_path(), engine::make_date(2026, 6, 1));
    ASSERT_TRUE(r) << r.error();
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }
  static std::string db_path() { return (*dir_ / "heavy.db").string(); }

  void SetUp() override { plan_ = db_path(); }

  app::Reply call(std::string_view name, const nlohmann::json& args) {
    TestHost host(*dir_, plan_);
    app::Reply reply;
    app::dispatch(host, name, args, [&](app::Reply r) { reply = std::move(r); });
    return reply;
  }

  void expect_answers(std::span<const DigestCase> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      auto reply = call(c.command, nlohmann::json::parse(c.args));
      ASSERT_TRUE(reply.ok) << reply.json.substr(0, 500);
      EXPECT_EQ(reply.json.size(), c.bytes);
      EXPECT_EQ(fnv1a(reply.json), c.digest);
    }
  }

  static fs::path* dir_;
  std::string plan_;  // the file the commands work on
};

fs::path* HeavyPlanPreviews::dir_ = nullptr;

// Items of every kind the delete dialog asks about most, each with changes
// that reach across the whole horizon.
TEST_F(HeavyPlanPreviews, DeletePreviewsKeepTheirBytes) {
  constexpr DigestCase kCases[] = {
      {"a monthly bill with no end (the benchmark's)", "preview_delete", R"({"body":{"what":"bill","id":8}})", 3695,
       8702523461140397582ull},
      {"a card's payment bill", "preview_delete", R"({"body":{"what":"bill","id":2}})", 3151, 17384340337934773178ull},
      {"an annual bill", "preview_delete", R"({"body":{"what":"bill","id":16}})", 3184, 4548634963157743324ull},
      {"pay every two weeks", "preview_delete", R"({"body":{"what":"income_stream","id":1}})", 5717,
       17872542463341219767ull},
      {"a pay change", "preview_delete", R"({"body":{"what":"income_change","id":131}})", 2668, 9634437925995969868ull},
      {"a fixed transfer with a floor", "preview_delete", R"({"body":{"what":"transfer","id":1}})", 4264,
       14035314772181902335ull},
      {"a transfer of what is above a floor", "preview_delete", R"({"body":{"what":"transfer","id":3}})", 3874,
       15652101786588962358ull},
  };
  expect_answers(kCases);
}

// The payoff plan preview as the benchmark asks it (five cards, every
// cascade pass runs), with the minimums only (a card other than the attack
// target is paid off first), and with one and two cards. A copy of the plan
// file gets its pay-in-full card switched to "minimum" and a fifth card,
// through the commands, before the first preview.
TEST_F(HeavyPlanPreviews, PayoffPlanPreviewsKeepTheirBytes) {
  const fs::path cards = *dir_ / "cards.db";
  fs::copy_file(db_path(), cards, fs::copy_options::overwrite_existing);
  plan_ = cards.string();
  auto mode = call("cc_set_mode", {{"accountId", 9}, {"body", {{"mode", "minimum"}, {"confirm_wipe_schedule", true}}}});
  ASSERT_TRUE(mode.ok) << mode.json;
  auto fifth = call("create_account", {{"body",
                                        {{"name", "Store card"},
                                         {"type", "credit_card"},
                                         {"cc_payment_type", "minimum"},
                                         {"current_balance", 2600},
                                         {"interest_rate", 0.2499},
                                         {"cc_monthly_payment", 80},
                                         {"cc_payment_account_id", 1}}}});
  ASSERT_TRUE(fifth.ok) << fifth.json;
  ASSERT_EQ(nlohmann::json::parse(fifth.json)["id"], 21);

  constexpr DigestCase kCases[] = {
      {"five cards, the minimums only", "strategy_preview", R"({"body":{"attack_order":[12,10,11,9,21]}})", 1234,
       4861623894277283740ull},
      {"five cards, 1500 above the minimums (the benchmark's)", "strategy_preview",
       R"({"body":{"attack_order":[12,10,11,9,21],"monthly_budget":2083.91}})", 1241, 15837724042668535701ull},
      {"two cards, a budget far above their minimums", "strategy_preview",
       R"({"body":{"attack_order":[10,21],"monthly_budget":900}})", 577, 8888543324418911296ull},
      {"one card", "strategy_preview", R"({"body":{"attack_order":[11],"monthly_budget":700}})", 357,
       7839765865647726814ull},
  };
  expect_answers(kCases);
}

}  // namespace
