// The benchmark plan must stay loadable as the schema and the loader change;
// a generator that silently wrote a smaller plan would make every figure
// meaningless.
#include "bench/heavy_plan.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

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

// The generator's command line: a word that starts with "-" is never taken
// for the path to write, so nothing is written in the folder it runs in.
TEST(HeavyPlanGenerator, HelpPrintsUsageAndOtherOptionsAreRefused) {
  char tmpl[] = "/tmp/merivane-generator-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  // Its output goes beside the folder, which must stay empty.
  const std::string out_path = dir.string() + ".out";
  const std::string err_path = dir.string() + ".err";
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  struct Case {
    std::string args;
    int exit;
    std::string out;  // the start of standard output; empty: nothing at all
    std::string err;  // the start of standard error; empty: nothing at all
  };
  const Case cases[] = {
      {"--help", 0, "usage: generate-heavy-plan DB_PATH [JOURNAL_PATH]\n", ""},
      {"-h", 0, "usage: generate-heavy-plan", ""},
      {"plan.db --help", 0, "usage: generate-heavy-plan", ""},
      {"--bogus", 2, "", "generate-heavy-plan: unknown option --bogus\nusage: generate-heavy-plan"},
      {"plan.db -j", 2, "", "generate-heavy-plan: unknown option -j\n"},
      {"", 2, "", "usage: generate-heavy-plan"},
      {"a.db b.journal c", 2, "", "usage: generate-heavy-plan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string command = "cd '" + dir.string() + "' && '" GENERATE_HEAVY_PLAN "' " + c.args + " > '" + out_path +
                                "' 2> '" + err_path + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit);
    const std::string out = read(out_path);
    const std::string err = read(err_path);
    for (const auto& [text, start] : {std::pair{out, c.out}, std::pair{err, c.err}}) {
      if (start.empty()) {
        EXPECT_EQ(text, "");
      } else {
        EXPECT_TRUE(text.starts_with(start)) << text;
      }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "nothing is written";
  }
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  std::filesystem::remove_all(dir);
}

}  // namespace
