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
#include "bench/answer_digest_fixture.h"
#include "bench/command_host.h"
#include "engine/engine.h"

namespace {

namespace fs = std::filesystem;

using bench::testing::fnv1a;

struct DigestCase {
  std::string_view what;
  std::string_view command;
  std::string_view args;
  std::size_t bytes;
  std::uint64_t digest;
};

// The heavy plan written around June 2026, previewed on 15 June 2026: the
// clock cannot move the months answered.
constexpr engine::Date kToday = engine::make_date(2026, 6, 15);

class HeavyPlanPreviews : public bench::testing::HeavyPlanTest {
 protected:
  void SetUp() override { plan_ = db_path(); }

  app::Reply call(std::string_view name, const nlohmann::json& args) { return bench::call(plan_, name, args, kToday); }

  void expect_answers(std::span<const DigestCase> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      auto reply = call(c.command, nlohmann::json::parse(c.args));
      ASSERT_TRUE(reply.ok) << reply.json.substr(0, 500);
      EXPECT_EQ(reply.json.size(), c.bytes);
      EXPECT_EQ(fnv1a(reply.json), c.digest);
    }
  }

  std::string plan_;  // the file the commands work on
};

// Items of every kind the delete dialog asks about most, each with changes
// that reach across the whole horizon.
TEST_F(HeavyPlanPreviews, DeletePreviewsKeepTheirBytes) {
  constexpr DigestCase kCases[] = {
      {"a monthly bill with no end (the benchmark's)", "preview_delete", R"({"body":{"what":"bill","id":8}})", 3439,
       9509482907690826990ull},
      {"a card's payment bill", "preview_delete", R"({"body":{"what":"bill","id":2}})", 3151, 3709338480128863363ull},
      {"an annual bill", "preview_delete", R"({"body":{"what":"bill","id":16}})", 2919, 1741788463384171250ull},
      {"pay every two weeks", "preview_delete", R"({"body":{"what":"income_stream","id":1}})", 5717,
       2496918425497042028ull},
      {"a pay change", "preview_delete", R"({"body":{"what":"income_change","id":131}})", 2668, 6636993401331319608ull},
      {"a fixed transfer with a floor", "preview_delete", R"({"body":{"what":"transfer","id":1}})", 4264,
       13750634735972344553ull},
      {"a transfer of what is above a floor", "preview_delete", R"({"body":{"what":"transfer","id":3}})", 3874,
       1024606005487048033ull},
  };
  expect_answers(kCases);
}

// The payoff plan preview as the benchmark asks it (five cards, every
// cascade pass runs; its answer names the months it pays less than the
// budget, `months_below_budget`), with the minimums only (a card other than the attack
// target is paid off first), and with one and two cards. A copy of the plan
// file gets its pay-in-full card switched to "minimum" and a fifth card,
// through the commands, before the first preview.
TEST_F(HeavyPlanPreviews, PayoffPlanPreviewsKeepTheirBytes) {
  const fs::path cards = *dir_ / "cards.db";
  fs::copy_file(db_path(), cards, fs::copy_options::overwrite_existing);
  plan_ = cards.string();
  auto fifth = bench::add_fifth_card(plan_, kToday);
  ASSERT_TRUE(fifth) << fifth.error();
  ASSERT_EQ(*fifth, 21);

  constexpr DigestCase kCases[] = {
      {"five cards, the minimums only", "strategy_preview", R"({"body":{"attack_order":[12,10,11,9,21]}})", 2805,
       12726439467460354069ull},
      {"five cards, 1500 above the minimums (the benchmark's)", "strategy_preview",
       R"({"body":{"attack_order":[12,10,11,9,21],"monthly_budget":2083.91}})", 1899, 11978305128254399401ull},
      {"two cards, a budget far above their minimums", "strategy_preview",
       R"({"body":{"attack_order":[10,21],"monthly_budget":900}})", 1044, 5287470706375502256ull},
      {"one card", "strategy_preview", R"({"body":{"attack_order":[11],"monthly_budget":700}})", 439,
       323952903569747376ull},
  };
  expect_answers(kCases);
}

}  // namespace
