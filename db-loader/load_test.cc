/*
 * Runs the loaders against temporary database files: each test builds a TempPlan, writes rows or a
 * version with SQL, loads, and compares the result with those rows. The loaders that take a path
 * open the file themselves, while load_plan_inputs and reread_bill_changes run on the test's own
 * connection, inside the transaction it began. The failing cases check the kind or the text of the
 * error, since callers tell failures apart by them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <tuple>
#include <vector>

#include "db-loader/test_support.h"
#include "db-loader/this_month_readers.h"

namespace loader {
namespace {

using engine::make_date;
using testing::TempPlan;

// The bill exists only inside the open transaction, so a load through a second connection would
// miss it. A loader that began a transaction of its own would fail, because SQLite does not nest
// BEGIN, and one that committed or rolled back would turn autocommit on again.
TEST(LoadPlan, SeesTheCallersUncommittedRowsAndLeavesTheTransactionOpen) {
  auto plan = TempPlan::with_schema();
  auto& conn = plan->conn();
  ASSERT_TRUE(conn.exec("BEGIN DEFERRED").has_value());
  ASSERT_TRUE(conn.exec("INSERT INTO bills (id, label, default_amount, start_month) VALUES (4, 'New', 9, "
                        "'2024-01-01')")
                  .has_value());
  auto p = load_plan_inputs(conn, make_date(2024, 1, 1), std::nullopt);
  ASSERT_TRUE(p.has_value()) << loader_error_text(p.error());
  ASSERT_EQ(p->bills.size(), 1u);
  EXPECT_EQ(p->bills[0].id, 4);
  EXPECT_FALSE(conn.autocommit());  // still inside the caller's transaction
  ASSERT_TRUE(conn.exec("ROLLBACK").has_value());
}

// A writer that loaded once and then wrote bill changes reads just those
// again: the plan gets what a whole new load would give it, sandbox rows
// left out as the load leaves them out.
TEST(LoadPlan, BillChangesReadAgainMatchAWholeLoad) {
  auto plan = TempPlan::with_schema();
  auto& conn = plan->conn();
  // Bill 1 and income item 1 share an id and a month, so a read that ignored item_type would mix
  // the two changes.
  plan->exec(R"(
    INSERT INTO bills (id, label, default_amount, start_month) VALUES (1, 'Rent', 900, '2024-01-01'),
      (2, 'Card', 50, '2024-01-01');
    INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value) VALUES ('bill', 1, '2024-03-01',
      'set', 950), ('income', 1, '2024-03-01', 'set', 10);
    INSERT INTO sandbox_sessions (id, label) VALUES (5, 'Try');
  )");
  ASSERT_TRUE(conn.exec("BEGIN DEFERRED").has_value());
  // Loaded before the next writes, so this plan is out of date until the changes are read again.
  auto loaded = load_plan_inputs(conn, make_date(2024, 1, 1), std::nullopt);
  ASSERT_TRUE(loaded.has_value()) << loader_error_text(loaded.error());
  // Adds two live changes, and a stop that belongs to sandbox 5 and must not show up in a read
  // without a sandbox.
  ASSERT_TRUE(conn.exec("INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, one_month) "
                        "VALUES ('bill', 2, '2024-06-01', 'set', 400, 0), ('bill', 1, '2024-02-01', 'percent', 3, 1);"
                        "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, sandbox_session_id) "
                        "VALUES ('bill', 2, '2024-07-01', 'ends', 5)")
                  .has_value());
  ASSERT_TRUE(reread_bill_changes(conn, *loaded, std::nullopt).has_value());
  auto whole = load_plan_inputs(conn, make_date(2024, 1, 1), std::nullopt);
  ASSERT_TRUE(whole.has_value()) << loader_error_text(whole.error());

  using Row = std::tuple<engine::Id, engine::Date, engine::AmountChangeKind, std::optional<double>, bool>;
  // Flattens the changes in the order the plan holds them, so the comparison covers their order as
  // well as their values.
  auto rows = [](const engine::Plan& p) {
    std::vector<Row> out;
    for (const auto& [id, changes] : p.bill_changes) {
      for (const auto& c : changes) out.emplace_back(id, c.effective_month, c.kind, c.value, c.one_month);
    }
    return out;
  };
  EXPECT_EQ(rows(*loaded), rows(*whole));
  // Bill 1 has the set to 950 and the 3 percent change, bill 2 the set to 400. Without the count,
  // two reads that both let the sandbox stop in would still compare equal.
  EXPECT_EQ(rows(*loaded).size(), 3u);
  // The single income change is still the one from the first load: reading the bill changes again
  // leaves the rest of the plan as it was.
  EXPECT_EQ(loaded->income_changes.size(), 1u);

  // A change the loader cannot read fails the read and leaves the plan alone.
  ASSERT_TRUE(conn.exec("INSERT INTO amount_changes (item_type, item_id, effective_month, kind) "
                        "VALUES ('bill', 1, '2024-09-01', 'set')")
                  .has_value());
  auto bad = reread_bill_changes(conn, *loaded, std::nullopt);
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(loader_error_text(bad.error()).find("bill 1 2024-09-01: change 'set' with value None"), std::string::npos)
      << loader_error_text(bad.error());
  // The whole plan was loaded before the unreadable row went in, so equality shows that the failed
  // read neither emptied nor partly replaced the changes.
  EXPECT_EQ(rows(*loaded), rows(*whole));
  ASSERT_TRUE(conn.exec("ROLLBACK").has_value());
}

// Both failures come from opening the file, before any plan row is read. The version written here
// has to stay below kSchemaVersion for the first half to hold.
TEST(LoadPlan, FailsOnVersionAndMissingFileWithoutTouchingThem) {
  auto old = TempPlan::with_schema();
  old->exec("PRAGMA user_version = 7");
  auto p = load_plan(old->path(), make_date(2024, 1, 1), std::nullopt);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().kind, LoaderError::Kind::SchemaTooOld);

  std::string missing = (old->dir() / "none.db").string();
  auto q = load_plan(missing, make_date(2024, 1, 1), std::nullopt);
  ASSERT_FALSE(q.has_value());
  EXPECT_NE(loader_error_text(q.error()).find(missing), std::string::npos);
  // An open that may create files would leave an empty database behind under the mistyped name;
  // the read-only open must not.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(LoadPlan, ReadsTheWholePlanAndClosesTheFile) {
  auto plan = TempPlan::with_schema();
  // The spending lies in February, the month asked for, and the completion in January, which shows
  // which of the two reads depends on the month.
  plan->exec(R"(
    INSERT INTO accounts (id, name, type, current_balance) VALUES (1, 'Checking', 'checking', 1000);
    UPDATE user_settings SET default_account_id = 1;
    INSERT INTO bills (id, label, default_amount, start_month, is_envelope) VALUES (1, 'Food', 300, '2024-01-01', 1);
    INSERT INTO spending_entries (bill_id, month, amount) VALUES (1, '2024-02-01', 20);
    INSERT INTO event_completions (event_type, event_id, month) VALUES ('bill', 1, '2024-01-01');
  )");
  auto p = load_plan(plan->path(), make_date(2024, 2, 1), std::nullopt);
  ASSERT_TRUE(p.has_value()) << loader_error_text(p.error());
  EXPECT_EQ(p->accounts.size(), 1u);
  EXPECT_EQ(p->default_account_id, 1);
  EXPECT_EQ(p->month_spending, (std::map<engine::Id, double>{{1, 20.0}}));
  // January's completion is present in a load for February: completions are not limited to the
  // month given.
  EXPECT_EQ(p->completions.size(), 1u);
  // With the loader's connection closed, an exclusive lock can be taken.
  ASSERT_TRUE(plan->conn().exec("BEGIN EXCLUSIVE; COMMIT").has_value());
}

TEST(ThisMonthInputs, ReadsTheLivePlanWithLocksCompletionsAndSpending) {
  auto plan = TempPlan::with_schema();
  // Each table mixes rows that must be kept with rows that must be dropped or treated apart:
  // sandbox rows, an inactive bill, completions with and without an amount, and spending ids
  // inserted out of order.
  plan->exec(R"(
    INSERT INTO sandbox_sessions (id, label) VALUES (5, 's');
    INSERT INTO accounts (id, name) VALUES (1, 'A'), (2, 'B');
    INSERT INTO bills (id, label, default_amount, start_month, is_locked, is_active, sandbox_session_id) VALUES
      (1, 'Live', 10, '2024-01-01', 2, 1, NULL), (2, 'Off', 10, '2024-01-01', 1, 0, NULL),
      (3, 'Sand', 10, '2024-01-01', 1, 1, 5), (4, 'Open', 10, '2024-01-01', 0, 1, NULL);
    INSERT INTO income_streams (id, scenario_id, label, amount, start_month, sandbox_session_id) VALUES
      (1, 1, 'live', 1, '2024-01-01', NULL), (2, 1, 'sand', 1, '2024-01-01', 5);
    INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month,
                           sandbox_session_id) VALUES (1, 't', 1, 2, 'monthly', 'fixed', 5, '2024-01-01', NULL),
                                                      (2, 's', 1, 2, 'monthly', 'fixed', 5, '2024-01-01', 5);
    INSERT INTO event_completions (id, event_type, event_id, month, occurrence, amount) VALUES
      (1, 'bill', 1, '2024-03-01', 0, NULL), (2, 'bill', 1, '2024-03-01', 2, NULL),
      (3, 'transfer', 1, '2024-03-01', 0, NULL), (4, 'transfer', 1, '2024-04-01', 0, 75);
    INSERT INTO spending_entries (id, bill_id, month, amount, label) VALUES
      (3, 2, '2024-03-01', 5, 'inactive bill'), (1, 1, '2024-04-01', 7, NULL), (2, 1, '2024-03-01', 8, 'x'),
      (4, 1, '2024-03-01', 9, NULL);
  )");
  auto in = load_this_month_inputs(plan->path());
  ASSERT_TRUE(in.has_value()) << loader_error_text(in.error());
  EXPECT_EQ(in->baseline_scenario_id, 1);
  // Bills 1 and 4 remain. Bill 2 is inactive and bill 3 belongs to sandbox 5.
  EXPECT_EQ(in->bills.size(), 2u);
  EXPECT_EQ(in->income_streams.size(), 1u);
  EXPECT_EQ(in->transfers.size(), 1u);
  // The lock is stored as a number and any value but 0 should read as locked: bill 1 holds 2.
  EXPECT_EQ(in->bill_locks, (std::map<engine::Id, bool>{{1, true}, {4, false}}));
  auto march = make_date(2024, 3, 1);
  auto april = make_date(2024, 4, 1);
  // Completion 3 has no amount, so March gets no entry at all rather than a zero; April keeps its
  // 75.
  EXPECT_EQ(in->transfer_completions_by_month,
            (std::map<std::pair<engine::Id, engine::Date>, double>{{{1, april}, 75.0}}));
  // Here a missing amount does not matter: all four completions keep their ids, each under its
  // type, item, month and occurrence.
  EXPECT_EQ(in->completion_ids.size(), 4u);
  EXPECT_EQ(in->completion_ids.at({engine::EventType::Bill, 1, march, 0}), 1);
  EXPECT_EQ(in->completion_ids.at({engine::EventType::Bill, 1, march, 2}), 2);
  EXPECT_EQ(in->completion_ids.at({engine::EventType::Transfer, 1, march, 0}), 3);
  // The four entries fall under three keys, because bill 1 has two of them in March.
  ASSERT_EQ(in->spending_entries.size(), 3u);
  const auto& entries = in->spending_entries.at({1, march});
  ASSERT_EQ(entries.size(), 2u);
  // Entries under one key come in id order, 2 before 4.
  EXPECT_EQ(entries[0].id, 2);
  EXPECT_EQ(entries[0].label, "x");
  EXPECT_EQ(entries[1].id, 4);
  // Bill 2 is inactive and absent from the bills above, yet its spending is still handed over.
  EXPECT_EQ(in->spending_entries.at({2, march})[0].amount, 5.0);
}

TEST(ThisMonthInputs, RowsSharingAKeyKeepTheNewest) {
  // Occurrences 7 and 9 both clamp to 5; amounts of one transfer and month
  // come once per occurrence. The row with the higher id must win whatever
  // order the table hands them out in (here the lookup index's order).
  auto plan = TempPlan::with_schema();
  // The table is made again without a check on occurrence, so that 7 and 9 can be stored. In each
  // pair the higher id has the lower occurrence, so the index yields it first and simply letting
  // the last row win would give the wrong answer.
  plan->exec(R"(
    DROP TABLE event_completions;
    CREATE TABLE event_completions (id INTEGER PRIMARY KEY, event_type TEXT, event_id INTEGER, month TEXT,
                                    occurrence INTEGER, amount REAL);
    CREATE UNIQUE INDEX lookup ON event_completions (event_type, event_id, month, occurrence);
    INSERT INTO event_completions VALUES (21, 'bill', 1, '2024-03-01', 7, NULL);
    INSERT INTO event_completions VALUES (20, 'bill', 1, '2024-03-01', 9, NULL);
    INSERT INTO event_completions VALUES (31, 'transfer', 2, '2024-03-01', 0, 30);
    INSERT INTO event_completions VALUES (30, 'transfer', 2, '2024-03-01', 1, 10);
  )");
  auto in = load_this_month_inputs(plan->path());
  ASSERT_TRUE(in.has_value()) << loader_error_text(in.error());
  auto march = make_date(2024, 3, 1);
  EXPECT_EQ(in->completion_ids.at({engine::EventType::Bill, 1, march, 5}), 21);
  // Row 31 wins with 30. Letting the last row win would give 10, and adding the two up would give
  // 40.
  EXPECT_EQ(in->transfer_completions_by_month.at({2, march}), 30.0);
}

TEST(ThisMonthInputs, FailsLikeTheOpenAndTheBaseline) {
  // Made without with_schema: the version alone must decide the error, before any table is needed.
  TempPlan newer;
  newer.exec("PRAGMA user_version = 9");
  auto a = load_this_month_inputs(newer.path());
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().kind, LoaderError::Kind::SchemaTooNew);

  auto plan = TempPlan::with_schema();
  // The version is left right here, so the file opens and the failure comes from the search for a
  // baseline.
  plan->exec("UPDATE scenarios SET is_baseline = 0");
  auto b = load_this_month_inputs(plan->path());
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().kind, LoaderError::Kind::NoBaseline);
}

TEST(ProjectionEndYear, FirstSettingsRowOrTheDefault) {
  struct Case {
    std::string sql;
    // Needs 64 bits: the last case is 4294967296 + 2030.
    std::int64_t year;
  };
  // The settings row made by with_schema holds 2066. Adding row 9 with 2090 does not change the
  // answer, since the first row by id counts, and 2069 is the fallback when no row is left.
  const Case cases[] = {
      {"", 2066},
      {"DELETE FROM user_settings", 2069},
      {"UPDATE user_settings SET projection_end_year = 2075", 2075},
      {"INSERT INTO user_settings (id, projection_end_year) VALUES (9, 2090)", 2066},
      // Not cut to 32 bits, where it would read as 2030.
      {"UPDATE user_settings SET projection_end_year = 4294969326", 4294969326},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // A new file for each case: after the DELETE, a later UPDATE on the same file would match no
    // row.
    auto plan = TempPlan::with_schema();
    if (!c.sql.empty()) plan->exec(c.sql);
    auto year = read_projection_end_year(plan->path());
    ASSERT_TRUE(year.has_value()) << loader_error_text(year.error());
    EXPECT_EQ(*year, c.year);
  }
}

// SQLite keeps text that it cannot convert even in an integer column, so the UPDATE succeeds and
// the reader has to refuse the value. It must not fall back to the default year, which is meant
// for a missing row.
TEST(ProjectionEndYear, NonIntegerYearIsAColumnTypeError) {
  auto plan = TempPlan::with_schema();
  plan->exec("UPDATE user_settings SET projection_end_year = 'soon'");
  auto year = read_projection_end_year(plan->path());
  ASSERT_FALSE(year.has_value());
  EXPECT_EQ(loader_error_text(year.error()), "sqlite: Invalid column type Text at index: 0, name: projection_end_year");
}

}  // namespace
}  // namespace loader
