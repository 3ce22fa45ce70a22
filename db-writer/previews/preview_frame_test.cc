/*
 * Tests the rolled-back preview frame against a real connection: what a step writes must show in
 * the projection and be gone afterwards, whether the step succeeds, refuses or leaves a plan that
 * cannot be loaded. It also covers a BEGIN that fails because the caller already has a
 * transaction, and the lookup of a stored change. After a run the tests query the tables and the
 * autocommit state, which show whether the rollback took place.
 */
#include "db-writer/previews/preview_frame.h"

#include <gtest/gtest.h>

#include "db-writer/writers/writer_fixture.h"

namespace db {
namespace {

using engine::make_date;
using nlohmann::json;

class PreviewFrame : public testing::WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    exec(R"sql(
      INSERT INTO accounts (id, name, type, current_balance) VALUES (1, 'Checking', 'checking', 5000);
      INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id) VALUES (1, 'Power', 100, '2026-01-01', 1);
    )sql");
  }

  // Gives -1 when bill 1 has no entry in the month, so a missing charge cannot pass for a charge
  // of 0. A month outside the projection makes at() throw.
  double charged(const engine::Projection& p, engine::Date month) {
    const auto& applied = p.months.at(month).bills_applied;
    auto it = applied.find(1);
    return it == applied.end() ? -1 : it->second;
  }

  const engine::Date june_ = make_date(2026, 6, 1);
  const engine::Date aug_ = make_date(2026, 8, 1);
};

TEST_F(PreviewFrame, ProjectsTheWrittenChangeAndRollsItBack) {
  // The change has one_month = 1, so only July moves to 150 while June and August stay at the
  // default of 100. June to August gives three months because both ends are projected.
  auto p = load_and_project(conn_, june_, aug_, [](sqlite::Connection& c) -> WriteResult<void> {
    return from_sqlite(
        c.execute("INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, one_month) "
                  "VALUES ('bill', 1, '2026-07-01', 'set', 150, 1)"));
  });
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->months.size(), 3u);
  EXPECT_EQ(charged(*p, june_), 100);
  EXPECT_EQ(charged(*p, make_date(2026, 7, 1)), 150);
  EXPECT_EQ(charged(*p, aug_), 100);
  EXPECT_EQ(count("SELECT COUNT(*) FROM amount_changes"), 0);
  EXPECT_TRUE(conn_.autocommit());

  // The same July without a step is back at 100, which shows that the earlier run left nothing
  // behind for the next load.
  auto before = load_and_project(conn_, june_, aug_, nullptr);
  ASSERT_TRUE(before);
  EXPECT_EQ(charged(*before, make_date(2026, 7, 1)), 100);
}

TEST_F(PreviewFrame, AFailingStepOrLoadIsReturnedAndRolledBack) {
  auto step_fails = load_and_project(conn_, june_, aug_, [](sqlite::Connection& c) -> WriteResult<void> {
    // The step writes before it refuses, so the rollback has something to undo. The default amount
    // read at the end must be 100 again, not 1.
    if (auto w = c.exec("UPDATE bills SET default_amount = 1"); !w)
      return std::unexpected(WriteError::sqlite(w.error()));
    return std::unexpected(WriteError::invalid("refused"));
  });
  ASSERT_FALSE(step_fails);
  EXPECT_EQ(step_fails.error().text(), "invalid: refused");

  auto load_fails = load_and_project(conn_, june_, aug_, [](sqlite::Connection& c) -> WriteResult<void> {
    return from_sqlite(c.exec("UPDATE scenarios SET is_baseline = 0"));
  });
  ASSERT_FALSE(load_fails);
  EXPECT_EQ(load_fails.error().text(),
            "invalid: projection load: no baseline scenario found (set is_baseline = 1 on one scenario)");

  EXPECT_TRUE(conn_.autocommit());
  EXPECT_EQ(count("SELECT CAST(default_amount AS INTEGER) FROM bills"), 100);
  EXPECT_EQ(count("SELECT COUNT(*) FROM scenarios WHERE is_baseline = 1"), 1);
}

TEST_F(PreviewFrame, AFailedBeginLeavesTheCallersTransactionAlone) {
  // SQLite does not nest BEGIN, so the frame's own BEGIN fails here. The frame must then return
  // without rolling back, or it would throw away the caller's update. The later COMMIT and the
  // label 'Mine' prove that the transaction survived.
  exec("BEGIN; UPDATE bills SET label = 'Mine'");
  auto p = load_and_project(conn_, june_, aug_, nullptr);
  ASSERT_FALSE(p);
  EXPECT_FALSE(p.error().is_invalid());
  EXPECT_FALSE(conn_.autocommit());
  exec("COMMIT");
  EXPECT_EQ(rows("SELECT label FROM bills"), std::vector<std::string>{"Mine"});
}

TEST_F(PreviewFrame, ExistingChangeFindsTheNewestLiveRowOfThatFlag) {
  // Rows 1 and 2 share a month and differ in the one-month flag, so each must be found under its
  // own flag. Row 3 has a higher id than row 2 but belongs to a session, so the live lookup has to
  // pass over it.
  exec(R"sql(
    INSERT INTO sandbox_sessions (id, label) VALUES (1, 'Try');
    INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, value, one_month, sandbox_session_id) VALUES
      (1, 'bill', 1, '2026-07-01', 'set', 120, 0, NULL),
      (2, 'bill', 1, '2026-07-01', 'set', 130, 1, NULL),
      (3, 'bill', 1, '2026-07-01', 'set', 999, 1, 1),
      (4, 'bill', 1, '2026-08-01', 'ends', NULL, 0, NULL),
      (5, 'bill', 1, '2026-09-01', 'resume', NULL, 0, NULL),
      (6, 'income', 1, '2026-09-01', 'percent', 3, 0, NULL);
  )sql");
  struct Case {
    std::string_view type;
    std::string_view month;
    bool one_month;
    json want;
  };
  const Case cases[] = {
      {"bill", "2026-07-01", false, json::parse(R"({"id": 1, "kind": "set", "value": 120.0})")},
      {"bill", "2026-07-01", true, json::parse(R"({"id": 2, "kind": "set", "value": 130.0})")},
      {"bill", "2026-08-01", false, nullptr},  // an "ends" row is no change to replace
      {"bill", "2026-09-01", false, json::parse(R"({"id": 5, "kind": "resume", "value": null})")},
      {"bill", "2026-09-01", true, nullptr},
      {"income", "2026-09-01", false, json::parse(R"({"id": 6, "kind": "percent", "value": 3.0})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::string(c.month));
    auto got = existing_change(conn_, c.type, 1, c.month, c.one_month);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, c.want);
  }
}

}  // namespace
}  // namespace db
