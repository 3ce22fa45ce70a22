// The benchmark plan must stay loadable as the schema and the loader change;
// a generator that silently wrote a smaller plan would make every figure
// meaningless.
#include "bench/heavy_plan.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>

#include "db-loader/db_loader.h"
#include "engine/engine.h"

namespace {

TEST(HeavyPlan, LoadsWithEveryPartAndProjects) {
  char tmpl[] = "/tmp/merivane-heavy-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  const auto path = (dir / "heavy.db").string();
  const auto current = engine::make_date(2026, 6, 1);

  ASSERT_TRUE(bench::write_heavy_plan(path, current));
  auto plan = loader::load_plan(path, current, std::nullopt);
  ASSERT_TRUE(plan) << loader::loader_error_text(plan.error());
  EXPECT_EQ(plan->accounts.size(), 20u);
  std::set<std::string> types;
  for (const auto& [id, a] : plan->accounts) types.insert(a.type);
  EXPECT_EQ(types.size(), 6u);
  EXPECT_EQ(plan->bills.size(), 150u);
  EXPECT_EQ(plan->income_streams.size(), 20u);
  EXPECT_EQ(plan->transfers.size(), 60u);
  EXPECT_GT(plan->completions.size(), 5000u);
  // Every change the generator makes reaches the loaded plan under its own
  // item: 130 of bills, 15 of income streams.
  auto changes_of = [](const auto& by_item) {
    std::size_t n = 0;
    for (const auto& [id, changes] : by_item) n += changes.size();
    return n;
  };
  EXPECT_EQ(changes_of(plan->bill_changes), 130u);
  EXPECT_EQ(changes_of(plan->income_changes), 15u);

  auto projection = engine::run_projection(*plan, current, engine::make_date(2069, 1, 1));
  EXPECT_EQ(projection.months.size(), 512u);  // June 2026 to January 2069

  // The journal holds the opening balances, cards and credit lines among
  // them, and a periodic rule for every schedule a journal can express.
  auto journal = bench::heavy_plan_journal(current);
  EXPECT_NE(journal.find("2026-06-01 opening balances"), std::string::npos);
  for (const char* rule :
       {"~ every 14 days from", "~ every 7 days from", "~ monthly from 2026-06-01", "~ every 15th day of month from",
        "~ every 3 months from", "~ every 12 months from", "liabilities:credit_card9"}) {
    EXPECT_NE(journal.find(rule), std::string::npos) << rule;
  }

  std::filesystem::remove_all(dir);
}

}  // namespace
