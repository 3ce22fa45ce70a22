// The shape of a new plan file, its constraints, and the promise that a file
// upgraded from any older version ends with the same schema as a new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"
#include "db-writer/migration/version_texts.h"
#include "db-writer/schema/schema_texts.h"
#include "engine/engine.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using testing::exec_ok;
using testing::int_of;
using testing::rows_of;
using testing::TempDir;

// Runs SQL through the fixture's connection conn_ and reads the results back through int_of and
// rows_of, so the rules are checked as SQLite enforces them on real rows. The FreshFile tests
// insert, update and delete rows to see which statements the constraints refuse and what the
// triggers and foreign keys then do to related rows. schema_of turns a database into a list of
// text lines. The last test sorts that list for a new file and for each older file after open_rw
// has opened it, and compares the two in both directions.
class FreshFile : public testing::FreshPlanFile {};

TEST_F(FreshFile, HasTheTablesIndexesTriggersAndSeedRows) {
  EXPECT_EQ(int_of(conn_, "PRAGMA user_version"), 8);
  // closed_account_bills comes with the first close of an account.
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'"), 23);
  // An index made by CREATE INDEX keeps its text in sqlite_master. One that SQLite makes itself
  // for a UNIQUE or PRIMARY KEY constraint has NULL there, so this count and the next tell the two
  // sorts apart.
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 23);
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NULL"), 3);
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 10);
  // No type is given in this query, so an index or trigger of that name would fail it as well as a
  // table.
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'one_time_transfers'"), 0);

  // The expected projection_end_year moves with the clock. tm_year counts from 1900, so in 2025 it
  // is 125 and the row must hold 125 + 1900 + 40 = 2065. The date is taken in UTC.
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  EXPECT_EQ(rows_of(conn_, "SELECT id, name, description, is_baseline FROM scenarios"),
            (std::vector<std::string>{"1|Current|My current income and employment|1"}));
  EXPECT_EQ(rows_of(conn_, "SELECT id, birth_year, projection_end_year, default_account_id FROM user_settings"),
            (std::vector<std::string>{fmt::format("1|NULL|{}|NULL", utc.tm_year + 1900 + 40)}));
  EXPECT_EQ(rows_of(conn_, "SELECT id, label, chart_type, date_range_months, is_default FROM chart_configurations"),
            (std::vector<std::string>{"1|Net worth overview|line|NULL|1"}));
  EXPECT_EQ(rows_of(conn_,
                    "SELECT id, chart_id, series_type, source_id, label_override, color_hex, "
                    "show_sandbox_overlay, sort_order FROM chart_series"),
            (std::vector<std::string>{"1|1|net_worth|NULL|Net worth|NULL|0|1"}));
  // The completions rebuild leaves its own row at 0; ids of the seeded tables
  // continue after the seed rows.
  EXPECT_EQ(rows_of(conn_, "SELECT name, seq FROM sqlite_sequence WHERE seq > 0 ORDER BY name"),
            (std::vector<std::string>{"chart_configurations|1", "chart_series|1", "scenarios|1", "user_settings|1"}));
  // Counts cannot be negative, so a sum of 0 proves that each of the six tables is empty.
  EXPECT_EQ(int_of(conn_,
                   "SELECT (SELECT COUNT(*) FROM accounts) + (SELECT COUNT(*) FROM bills) + "
                   "(SELECT COUNT(*) FROM income_streams) + (SELECT COUNT(*) FROM event_completions) + "
                   "(SELECT COUNT(*) FROM transfers) + (SELECT COUNT(*) FROM amount_changes)"),
            0);
}

TEST_F(FreshFile, ChecksRefuseBrokenRows) {
  // The broken rows below name accounts 1 and 2 and transfer 1, so these must exist. A missing
  // parent would also fail with "constraint failed", and the statement would then pass without its
  // own rule being tested.
  exec_ok(conn_,
          "INSERT INTO accounts (id, name, updated_at) VALUES (1, 'A', '1999-01-01'), (2, 'B', '1999-01-01');"
          "INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, "
          "  start_month) VALUES (1, 't', 1, 2, 'monthly', 'fixed', 10, '2025-01-01');");
  // Each statement is meant to break one rule while the rest of the row stays valid. The first
  // transfer starts and ends in the same month, as a 'once' transfer may, so what is refused is
  // 'once' together with 'above'. The next five are a fixed transfer with no amount, one from an
  // account to itself, an end before the start, a 'once' that ends a month later, and a stop total
  // of 0. A new case should likewise have a single fault.
  const char* broken[] = {
      // transfers
      "INSERT INTO transfers (label, from_account_id, to_account_id, frequency, amount_mode, keep_at_least, "
      "start_month, end_month) VALUES ('x', 1, 2, 'once', 'above', 5, '2025-01-01', '2025-01-01')",
      "INSERT INTO transfers (label, from_account_id, to_account_id, frequency, amount_mode, start_month) "
      "VALUES ('x', 1, 2, 'monthly', 'fixed', '2025-01-01')",
      "INSERT INTO transfers (label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month) "
      "VALUES ('x', 1, 1, 'monthly', 'fixed', 5, '2025-01-01')",
      "INSERT INTO transfers (label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month, "
      "end_month) VALUES ('x', 1, 2, 'monthly', 'fixed', 5, '2025-03-01', '2025-02-01')",
      "INSERT INTO transfers (label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month, "
      "end_month) VALUES ('x', 1, 2, 'once', 'fixed', 5, '2025-03-01', '2025-04-01')",
      "INSERT INTO transfers (label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month, "
      "stop_after_total) VALUES ('x', 1, 2, 'monthly', 'fixed', 5, '2025-03-01', 0)",
      // transfer changes
      "INSERT INTO transfer_changes (transfer_id, effective_month, kind, one_month) VALUES (1, '2025-02-01', 'pause', "
      "0)",
      "INSERT INTO transfer_changes (transfer_id, effective_month, kind, one_month) VALUES (1, '2025-02-01', 'ends', "
      "1)",
      "INSERT INTO transfer_changes (transfer_id, effective_month, kind) VALUES (1, '2025-02-01', 'amount')",
      "INSERT INTO transfer_changes (transfer_id, effective_month, kind, value) VALUES (1, '2025-02-01', 'keep', -1)",
      // completions, frequencies, enumerations
      "INSERT INTO event_completions (event_type, event_id, month, occurrence) VALUES ('bill', 1, '2025-01-01', 6)",
      "INSERT INTO event_completions (event_type, event_id, month) VALUES ('one_time_transfer', 1, '2025-01-01')",
      "INSERT INTO income_streams (scenario_id, label, amount, frequency, start_month) "
      "VALUES (1, 'x', 1, 'weekly', '2025-01-01')",
      "INSERT INTO income_streams (scenario_id, label, amount, frequency, start_month) "
      "VALUES (1, 'x', 1, 'biweekly', '2025-01-01')",
      "INSERT INTO bills (label, default_amount, frequency, start_month) VALUES ('x', 1, 'weekly', '2025-01-01')",
      "INSERT INTO accounts (name, type) VALUES ('x', 'cash')",
      "INSERT INTO strategy_config (id, attack_order, applied_at) VALUES (2, '[]', '2025-01-01')",
  };
  for (const char* sql : broken) {
    auto r = conn_.exec(sql);
    // ASSERT, not EXPECT: an accepted statement has no error to read on the next line, and its row
    // would stay in the file for the statements after it.
    ASSERT_FALSE(r.has_value()) << sql;
    // SQLite's messages for CHECK, NOT NULL, UNIQUE and FOREIGN KEY failures all hold this text,
    // while a misspelt column or a syntax error does not. A typo in a statement therefore fails
    // here instead of counting as a refusal.
    EXPECT_NE(r.error().message.find("constraint failed"), std::string::npos) << r.error().message;
  }
}

TEST_F(FreshFile, UniqueKeysSeparateLiveAndSandboxRows) {
  // Four rows for the same bill and month must live side by side: the live value 5, session 1's 6,
  // session 2's 7 and the live one-month value 8. The key therefore has to take in both the
  // session and one_month. No bill 1 exists here, as item_id names a bill or an income stream
  // depending on item_type and no single foreign key can hold it.
  exec_ok(conn_,
          "INSERT INTO sandbox_sessions (id, label) VALUES (1, 's1'), (2, 's2');"
          "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value) "
          "  VALUES ('bill', 1, '2025-01-01', 'set', 5);"
          "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, sandbox_session_id) "
          "  VALUES ('bill', 1, '2025-01-01', 'set', 6, 1), ('bill', 1, '2025-01-01', 'set', 7, 2);"
          "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, one_month) "
          "  VALUES ('bill', 1, '2025-01-01', 'set', 8, 1);");
  // The second live row must be refused although it names no session. SQLite treats NULLs as
  // distinct in a unique index, so a plain key over a NULL session column would let it in.
  EXPECT_FALSE(conn_
                   .exec("INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value) "
                         "VALUES ('bill', 1, '2025-01-01', 'set', 9)")
                   .has_value());
  EXPECT_FALSE(conn_
                   .exec("INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, "
                         "sandbox_session_id) VALUES ('bill', 1, '2025-01-01', 'set', 9, 1)")
                   .has_value());
  // Both rows leave occurrence at its default, so the second collides with the first inside the
  // same statement.
  EXPECT_FALSE(conn_
                   .exec("INSERT INTO event_completions (event_type, event_id, month) "
                         "VALUES ('bill', 1, '2025-01-01'), ('bill', 1, '2025-01-01')")
                   .has_value());
}

TEST_F(FreshFile, DeletesCarryThroughTriggersAndForeignKeys) {
  exec_ok(
      conn_,
      "INSERT INTO accounts (id, name, type) VALUES (1, 'Checking', 'checking'), (2, 'Savings', 'savings'),"
      "  (3, 'Card', 'credit_card');"
      "INSERT INTO sandbox_sessions (id, label) VALUES (1, 's');"
      "INSERT INTO income_streams (id, scenario_id, label, amount, start_month, deposit_account_id) "
      "  VALUES (1, 1, 'Pay', 100, '2025-01-01', 1);"
      "INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id) "
      "  VALUES (1, 'Rent', 10, '2025-01-01', 1);"
      "INSERT INTO bills (id, label, default_amount, start_month, parent_account_id, pay_to_account_id) "
      "  VALUES (2, 'Card payment', 10, '2025-01-01', 3, 3);"
      "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value) VALUES "
      "  ('bill', 1, '2025-02-01', 'set', 5), ('income', 1, '2025-02-01', 'set', 5);"
      "INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, "
      "  start_month) VALUES (1, 't', 1, 2, 'monthly', 'fixed', 10, '2025-01-01');"
      "INSERT INTO transfer_changes (transfer_id, effective_month, kind, value) VALUES (1, '2025-03-01', 'amount', 3);"
      "INSERT INTO balance_history (account_id, balance) VALUES (3, 1);"
      "INSERT INTO chart_configurations (id, label, sandbox_session_id) VALUES (2, 'c', 1);"
      "INSERT INTO milestones (label, planned_month, sandbox_session_id) VALUES ('m', '2025-01-01', 1);"
      "INSERT INTO bill_amount_schedule (bill_id, effective_month, amount, sandbox_session_id) "
      "  VALUES (1, '2025-01-01', 3, 1);"
      "UPDATE user_settings SET default_account_id = 1;");
  // The two amount changes have the same item_id 1 and differ in item_type, so both deletes are
  // needed to bring the count to 0. The bill's schedule row goes here too, well before its session
  // is deleted.
  exec_ok(conn_, "DELETE FROM bills WHERE id = 1; DELETE FROM income_streams WHERE id = 1;");
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM amount_changes"), 0);
  // Account 2 is the receiving side of transfer 1. The delete must be refused, not carried on to
  // the transfer, and it is the transfer that has to go first.
  EXPECT_FALSE(conn_.exec("DELETE FROM accounts WHERE id = 2").has_value()) << "a transfer still uses it";
  exec_ok(conn_, "DELETE FROM transfers WHERE id = 1");
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM transfer_changes"), 0);

  // The card's payment bill goes with it; nothing else may still pay into it.
  exec_ok(conn_, "DELETE FROM accounts WHERE id = 3");
  // Bill 1 went earlier, so 0 here means that bill 2, whose parent account was the card, was
  // deleted with it.
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM bills"), 0);
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM balance_history"), 0);
  // This bill pays into account 2 without having it as its parent account. That is the difference
  // from the card's own payment bill: this one blocks the delete of the account instead of going
  // with it.
  exec_ok(conn_,
          "INSERT INTO bills (label, default_amount, start_month, pay_to_account_id) "
          "VALUES ('to savings', 1, '2025-01-01', 2)");
  EXPECT_FALSE(conn_.exec("DELETE FROM accounts WHERE id = 2").has_value());
  // The bill, stream and transfer that used account 1 are gone by now, so only the default account
  // setting still points at it. That link does not block the delete; it is cleared.
  exec_ok(conn_, "DELETE FROM accounts WHERE id = 1");
  EXPECT_EQ(rows_of(conn_, "SELECT default_account_id FROM user_settings"), (std::vector<std::string>{"NULL"}));

  // Deleting a session treats its rows in two ways: the chart stays with its session link set to
  // NULL, while the milestone is deleted.
  exec_ok(conn_, "DELETE FROM sandbox_sessions WHERE id = 1");
  EXPECT_EQ(rows_of(conn_, "SELECT sandbox_session_id FROM chart_configurations WHERE id = 2"),
            (std::vector<std::string>{"NULL"}));
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM milestones"), 0);
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM bill_amount_schedule"), 0) << "went with its bill";
}

TEST_F(FreshFile, UpdateTriggersStampTheDate) {
  exec_ok(conn_,
          "INSERT INTO sandbox_sessions (id, label) VALUES (1, 's');"
          "INSERT INTO accounts (id, name, updated_at) VALUES (1, 'A', '1999-01-01'), (2, 'B', '1999-01-01');"
          "INSERT INTO bills (id, label, default_amount, start_month) VALUES (1, 'b', 1, '2025-01-01');"
          "INSERT INTO monthly_overrides (id, bill_id, month_number, amount) VALUES (1, 1, 3, 1);"
          "INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, "
          "  start_month) VALUES (1, 't', 1, 2, 'monthly', 'fixed', 10, '2025-01-01');"
          "INSERT INTO income_streams (id, scenario_id, label, amount, start_month, updated_at) "
          "  VALUES (1, 1, 'pay', 1, '2025-01-01', '2000-01-01 00:00:00');");
  // Each row's own update, and only that row, is stamped with the UTC date.
  for (const char* table : {"sandbox_sessions", "scenarios", "monthly_overrides", "chart_configurations",
                            "user_settings", "accounts", "bills", "transfers"}) {
    // The update writes an old date on purpose. If the trigger did not replace it, the row would
    // still read 2000-01-01 and the comparison below would give 0. Row 1 of scenarios,
    // chart_configurations and user_settings comes from the seed; the other tables get theirs
    // above.
    exec_ok(conn_, fmt::format("UPDATE {} SET updated_at = '2000-01-01' WHERE id = 1", table));
    EXPECT_EQ(int_of(conn_, fmt::format("SELECT updated_at = date('now') FROM {} WHERE id = 1", table)), 1) << table;
  }
  // The loop updated account 1 only, so the old date on account 2 shows that the trigger is
  // limited to the changed row.
  EXPECT_EQ(rows_of(conn_, "SELECT updated_at FROM accounts WHERE id = 2"), (std::vector<std::string>{"1999-01-01"}));
  exec_ok(conn_, "UPDATE income_streams SET amount = 2");
  EXPECT_EQ(rows_of(conn_, "SELECT updated_at FROM income_streams"), (std::vector<std::string>{"2000-01-01 00:00:00"}))
      << "income streams have no update trigger";
}

// Everything a file's schema is made of, normalised so that texts which only
// differ in quoting or spacing compare equal.
std::vector<std::string> schema_of(sqlite::Connection& c) {
  static const std::regex spaces("\\s+");
  // Takes at most one blank on each side of a bracket or comma, which is enough only because runs
  // of white space are reduced to one blank first. For example, CREATE TABLE "bills" ( id INTEGER,
  // x TEXT ) ends as CREATE TABLE bills(id INTEGER,x TEXT).
  static const std::regex around_punct(" ?([(),]) ?");
  std::vector<std::string> out;
  // Automatic indexes have no SQL text, so COALESCE turns it into an empty string and they are
  // compared by name and table alone. The row is taken by value because it is edited below.
  for (auto row : rows_of(c,
                          "SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_master "
                          "ORDER BY type, name")) {
    // SQLite stores a table's name in quotes after ALTER TABLE ... RENAME TO, so a table rebuilt
    // in an upgrade would otherwise differ from a newly created one.
    row.erase(std::remove(row.begin(), row.end(), '"'), row.end());
    row = std::regex_replace(row, spaces, " ");
    out.push_back(std::regex_replace(row, around_punct, "$1"));
  }
  for (const auto& table : rows_of(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    // The column's position, cid, is part of the line, so a column that an upgrade adds at the end
    // of a table shows as a difference if a new file has it elsewhere. notnull is quoted because
    // it is an SQL keyword.
    for (const auto& col : rows_of(c,
                                   "SELECT cid, name, type, \"notnull\", COALESCE(dflt_value, 'NULL'), pk "
                                   "FROM pragma_table_info('" +
                                       table + "')")) {
      out.push_back(table + " column " + col);
    }
    // Ordered by column because SQLite numbers foreign keys by their place in the table's text.
    // That number is left out of the line for the same reason.
    for (const auto& fk : rows_of(c,
                                  "SELECT \"table\", \"from\", \"to\", on_update, on_delete "
                                  "FROM pragma_foreign_key_list('" +
                                      table + "') ORDER BY \"from\"")) {
      out.push_back(table + " fk " + fk);
    }
  }
  // The lines are grouped by table, not sorted as a whole, so a caller must sort them before using
  // std::set_difference.
  return out;
}

// A new file's tables take the engine's frequency lists, and the upgrade to
// version 7 its own frozen ones. The two agree today; a frequency the engine
// learns later makes them differ, and then needs an upgrade step of its own
// that rebuilds the tables of older files (until then this test fails).
TEST_F(FreshFile, FrequencyChecksAreTheEnginesAndVersionSevenKeepsItsOwn) {
  const auto table_sql = [&](std::string_view table) {
    return rows_of(conn_, fmt::format("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '{}'", table));
  };
  // Builds the constraint exactly as the table text must spell it. The search is a plain find with
  // none of the clean-up of schema_of, so the spacing and the order of the frequencies count too.
  const auto check = [](std::span<const std::string_view> list) {
    return fmt::format("CHECK (frequency IN ({}))", schema::quoted_list(list));
  };
  // Checked with ASSERT because the lines below read element 0, which an empty result does not
  // have.
  ASSERT_EQ(table_sql("bills").size(), 1u);
  ASSERT_EQ(table_sql("income_streams").size(), 1u);
  EXPECT_NE(table_sql("bills")[0].find(check(engine::kBillFrequencies)), std::string::npos) << table_sql("bills")[0];
  EXPECT_NE(table_sql("income_streams")[0].find(check(engine::kIncomeFrequencies)), std::string::npos);
  // The upgrade's text is searched for the engine's current list, so adding, dropping or
  // reordering a frequency on one side only makes this fail.
  EXPECT_NE(migrate::version_sql::v7_bills_table.find(check(engine::kBillFrequencies)), std::string::npos);
  EXPECT_NE(migrate::version_sql::v7_income_streams_table.find(check(engine::kIncomeFrequencies)), std::string::npos);
}

TEST(SchemaOfUpgradedFiles, EqualsTheSchemaOfANewFile) {
  TempDir dir;
  const std::string fresh = dir.file("fresh.db");
  ASSERT_TRUE(create_fresh_db(fresh, testing::kToday).has_value());
  auto fresh_conn = open_rw(fresh, testing::kToday);
  ASSERT_TRUE(fresh_conn.has_value());
  auto want = schema_of(*fresh_conn);
  std::sort(want.begin(), want.end());

  std::vector<std::string> sources;
  const std::string v7 = dir.file("v7.db");
  // Version 7 is written by a test helper, while versions 0 to 6 come from stored plan files.
  testing::write_v7_file(v7);
  sources.push_back(v7);
  const fs::path legacy = fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "legacy";
  for (int v = 0; v <= 6; ++v) {
    const fs::path old = legacy / fmt::format("plan_v{}.db", v);
    // A version with no stored file is left out of the comparison without failing the test.
    if (!fs::exists(old)) continue;
    const std::string copy = dir.file(fmt::format("v{}.db", v));
    // open_rw upgrades the file it opens, so it is given a copy and the stored file keeps its old
    // version for the next run.
    fs::copy_file(old, copy);
    sources.push_back(copy);
  }
  // A version below 0 is as old as it gets: every step runs.
  const fs::path v0 = legacy / "plan_v0.db";
  if (fs::exists(v0)) {
    const std::string negative = dir.file("negative.db");
    fs::copy_file(v0, negative);
    // The version has to be changed before any upgrade runs, hence a plain open instead of
    // open_rw. The connection goes out of scope at the end of this block, ahead of the upgrade in
    // the loop below.
    auto c = testing::open_plain(negative);
    exec_ok(c, "PRAGMA user_version = -3");
    sources.push_back(negative);
  }
  for (const auto& path : sources) {
    ::testing::internal::CaptureStderr();
    auto conn = open_rw(path, testing::kToday);
    ::testing::internal::GetCapturedStderr();
    // Without a connection there is nothing to read a schema from, so the test ends here and the
    // sources after this one are not tried.
    ASSERT_TRUE(conn.has_value()) << path << ": " << conn.error().text();
    auto got = schema_of(*conn);
    std::sort(got.begin(), got.end());
    std::vector<std::string> missing;
    std::vector<std::string> extra;
    // std::set_difference works in one direction and needs both lists sorted, hence the two calls.
    // A column whose default differs gives one line in missing and another in extra, so the
    // message shows both forms.
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    // Legacy tables that a new file also has keep their old rows; only the
    // schema is compared here.
    EXPECT_TRUE(missing.empty() && extra.empty())
        << path << "\nonly in the new file:\n  " << fmt::format("{}", fmt::join(missing, "\n  "))
        << "\nonly in the upgraded file:\n  " << fmt::format("{}", fmt::join(extra, "\n  "));
  }
}

}  // namespace
}  // namespace db
