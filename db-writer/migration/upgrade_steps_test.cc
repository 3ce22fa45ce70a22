// Upgrades of real plan files of every old version (db-writer/legacy, made by
// make_legacy_files.py) through the write-open, checked row by row.
#include "db-writer/migration/upgrade_steps.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"
#include "db-writer/schema/schema_texts.h"
#include "sqlite/sqlite.h"

namespace {

namespace fs = std::filesystem;
using db::testing::read_bytes;
using db::testing::rows_of;
using db::testing::TempDir;
using Rows = std::vector<std::string>;

// The upgrade writes "this month" into card payment bills and terminators;
// the expectations below are for a write-open on 15 October 2025.
const engine::Date kUpgradeDay{std::chrono::year{2025}, std::chrono::month{10}, std::chrono::day{15}};

// The shape of a file as its stored CREATE texts say, with the spacing and
// quoting differences that ALTER TABLE and RENAME leave behind removed.
std::string normalized_sql(std::string sql) {
  std::string out;
  bool blank = false;
  for (char ch : sql) {
    if (ch == '"') continue;
    if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r') {
      blank = true;
      continue;
    }
    const bool tight = ch == ',' || ch == ')' || ch == '(';
    if (blank && !out.empty() && !tight && out.back() != '(') out += ' ';
    blank = false;
    out += ch;
  }
  return out;
}

Rows schema_of(sqlite::Connection& conn) {
  Rows out;
  for (auto& line :
       rows_of(conn, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY type, name")) {
    out.push_back(normalized_sql(line));
  }
  return out;
}

class LegacyUpgrade : public ::testing::Test {
 protected:
  // A copy of the plan file of `version` in this test's own folder.
  std::string copy_of(int version) {
    const fs::path from = fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "legacy" / fmt::format("plan_v{}.db", version);
    const fs::path to = dir_ / fmt::format("plan_v{}.db", version);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Private as a plan of this version is once opened: what the upgrade
    // logs is then its own lines only.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    return to.string();
  }

  // A copy of the plan file of `version` with `sql` run on it first.
  std::string changed_copy_of(int version, const std::string& sql) {
    const std::string path = copy_of(version);
    auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadWrite);
    EXPECT_TRUE(conn.has_value());
    if (conn) {
      auto done = conn->exec(sql);
      EXPECT_TRUE(done.has_value()) << sql << ": " << (done ? "" : done.error().message);
    }
    return path;
  }

  // The write-open of `path`, with the upgrade's report lines kept off the
  // test output.
  static db::WriteResult<sqlite::Connection> upgrade_quietly(const std::string& path) {
    ::testing::internal::CaptureStderr();
    auto opened = db::open_rw(path, kUpgradeDay);
    ::testing::internal::GetCapturedStderr();
    return opened;
  }

  // A file as first run builds it, at version 8.
  sqlite::Connection fresh_file() {
    const std::string path = (dir_ / "fresh.db").string();
    fs::remove(path);
    auto conn = sqlite::Connection::open(path, sqlite::OpenMode::Create);
    EXPECT_TRUE(conn.has_value());
    EXPECT_TRUE(conn->exec(db::schema::fresh_build_batch()).has_value());
    auto migrated = migrate::run(*conn, kUpgradeDay);
    EXPECT_TRUE(migrated.has_value()) << migrated.error().text();
    return std::move(*conn);
  }

  static std::int64_t pragma(sqlite::Connection& conn, const char* name) {
    return conn.query_int(fmt::format("PRAGMA {}", name)).value_or(-1);
  }

  TempDir tmp_;
  fs::path dir_ = tmp_.path();
};

// ---- What every upgraded file holds, by the version it came from ----

Rows expected_accounts() {
  return {
      "1|checking|0|full|NULL",
      "2|savings|0|full|NULL",
      "3|credit_card|0|full|NULL",
      "4|credit_card|0|full|NULL",
      "5|line_of_credit|0|full|interest_only",
      "6|line_of_credit|0|full|fixed",
      "7|credit_card|0|minimum|NULL",
      "8|investment|0|full|NULL",
      "9|line_of_credit|0|full|full",
  };
}

Rows expected_bills(int v) {
  // id|label|frequency|anchor|start|amount|from|to|generated|auto source|parent|sandbox
  Rows r = {
      "1|Rent|monthly|NULL|2023-01-01|1650|1|NULL|0|NULL|NULL|NULL",
      "2|Visa Rewards|monthly|NULL|2023-01-01|250|1|3|0|3|3|NULL",
      "4|AUTO: Home Equity Line|monthly|NULL|2023-01-01|93.75|1|5|0|5|5|NULL",
      "5|Personal Line payment|monthly|NULL|2023-01-01|200|1|6|0|6|6|NULL",
      "6|Travel Card payment|monthly|NULL|2023-01-01|75|1|7|0|NULL|NULL|NULL",
      "7|Auto: Visa Rewards|monthly|NULL|2023-01-01|300|1|3|1|3|NULL|1",
      "8|Car insurance|every_2_months|NULL|2024-02-01|210|1|NULL|0|NULL|NULL|NULL",
      "9|Groceries|monthly|NULL|2023-01-01|600|1|NULL|0|NULL|NULL|NULL",
      "10|Internet|monthly|NULL|2023-01-01|80|1|NULL|0|NULL|NULL|NULL",
      "11|Travel Card autopay|monthly|NULL|2023-01-01|60|1|7|0|7|7|NULL",
      "13|Heating oil|quarterly|NULL|2023-01-01|150|1|NULL|0|NULL|NULL|NULL",
      "14|Electricity|monthly|NULL|2023-01-01|90|1|NULL|0|NULL|NULL|NULL",
  };
  // Version 0 made the autopay card's payment bill during this upgrade.
  r.push_back(v == 0 ? "15|Store Card payment|monthly|NULL|2025-10-01|0|1|4|0|4|4|NULL"
                     : "15|Store Card payment|monthly|NULL|2024-02-01|0|1|4|0|4|4|NULL");
  return r;
}

Rows expected_income(int v) {
  // id|frequency|anchor|schedule checked|raise month|start|sandbox
  Rows r = {
      v >= 6 ? "1|monthly|NULL|1|4|2023-01-01|NULL" : "1|monthly|NULL|1|NULL|2023-01-01|NULL",
      "2|twice_a_month|NULL|0|NULL|2024-01-01|NULL",
      "3|weekly|2025-03-07|1|NULL|2025-03-01|NULL",
      // A stored anchor stays; without one the first Friday of the start month.
      v >= 6 ? "7|weekly|2024-06-14|1|NULL|2024-06-01|NULL" : "7|weekly|2024-06-07|1|NULL|2024-06-01|NULL",
      "8|monthly|NULL|1|NULL|2025-02-01|NULL",
      "9|weekly|2025-01-03|1|NULL|2025-01-01|1",
  };
  // An anchor that is no date counts as none.
  if (v >= 6) r.push_back("10|weekly|2025-05-02|1|NULL|2025-05-01|NULL");
  r.push_back("73|monthly|NULL|1|NULL|2024-01-01|NULL");
  return r;
}

Rows expected_amount_changes(int v) {
  // type|item|month|kind|value|one month|source|label|sandbox|created
  // A copied change keeps the creation time of the first legacy row of its
  // key; files of versions 5 and 6 hold changes made on 2024-12-01.
  auto at = [v](const char* legacy) { return std::string(v >= 5 ? "2024-12-01" : legacy); };
  Rows r = {
      "bill|1|2024-07-01|set|1700|0|user|Lease renewal|NULL|" + at("2024-02-01"),
      "bill|2|2024-03-01|set|400|0|prune|Prune: pay Visa Rewards first|NULL|" + at("2024-04-01"),
      "bill|2|2024-09-01|set|650|0|prune|Cascade: Visa Rewards|NULL|" + at("2024-05-01"),
      // The payoff amount ends this month (the terminator took the place of
      // the payoff row of that month), or where the version-3 upgrade ended it.
      v <= 2 ? "bill|2|2025-10-01|resume|NULL|0|system|NULL|NULL|2024-01-01"
             : "bill|2|2025-03-01|resume|NULL|0|system|NULL|NULL|" + at("2024-07-01"),
      "bill|7|2024-03-01|set|500|0|prune|Prune: sandbox plan|1|" + at("2024-07-01"),
  };
  if (v >= 6) r.push_back("bill|8|2025-06-01|set|260|1|user|Extra driver|NULL|2024-12-01");
  // Before version 1 there were no terminators: the holiday amount stands.
  r.push_back(v == 0 ? "bill|9|2025-01-01|set|650|0|user|Holidays|NULL|2024-08-01"
                     : "bill|9|2025-01-01|set|650|1|user|Holidays|NULL|" + at("2024-08-01"));
  r.push_back("bill|10|2025-01-01|set|80|0|user|NULL|NULL|" + at("2024-11-01"));
  // A repeated amount is dropped unless the bill escalates (from version 3).
  if (v >= 3) r.push_back("bill|10|2025-05-01|set|80|0|user|NULL|NULL|2024-12-01");
  r.push_back("bill|11|2024-05-01|set|300|0|prune|Prune: Travel Card|NULL|" + at("2024-06-01"));
  // Without a stored strategy every card's payoff amount ends this month.
  if (v <= 1) r.push_back("bill|11|2025-10-01|resume|NULL|0|system|NULL|NULL|today");
  r.push_back("bill|13|2024-01-01|set|140|0|user|NULL|NULL|" + at("2024-10-01"));
  r.push_back("bill|13|2024-11-01|set|170|1|user|Price spike|NULL|" + at("2024-11-01"));
  r.push_back("bill|13|2025-02-01|ends|NULL|0|user|Try without|1|" + at("2024-02-01"));
  r.push_back("bill|14|2024-06-01|set|50|0|user|NULL|NULL|" + at("2024-09-01"));
  if (v == 0) {
    r.push_back("bill|14|2025-01-01|set|100|0|user|Cold snap|NULL|2024-10-01");
  } else {
    r.push_back("bill|14|2025-01-01|set|100|1|user|Cold snap|NULL|" + at("2024-10-01"));
    r.push_back("bill|14|2025-02-01|resume|NULL|0|system|NULL|NULL|" + at("2024-05-01"));
  }
  if (v >= 3) {
    r.push_back("bill|14|2025-04-01|set|95|1|statement|Statement|NULL|" + at("2024-08-01"));
    r.push_back("bill|14|2025-05-01|set|88|0|statement|Statement|NULL|" + at("2024-09-01"));
  }
  r.push_back("income|1|2025-01-01|set|5150|0|user|Cost of living|NULL|" + at("2024-12-20"));
  r.push_back("income|1|2025-07-01|set|5450|0|user|Promotion|NULL|" + at("2025-06-20"));
  r.push_back("income|8|2026-02-01|set|5900|0|user|First review|1|" + at("2024-11-02"));
  return r;
}

Rows expected_schedule(int v) {
  // bill|month|amount|label|terminator|source|sandbox
  Rows r;
  if (v >= 1) r.push_back("1|2023-03-01|0|NULL|1|system|NULL");
  r.push_back("1|2024-07-01|1700|Lease renewal|0|user|NULL");
  r.push_back("1|2025-05-01|1700|NULL|0|user|NULL");
  r.push_back("2|2024-03-01|400|Prune: pay Visa Rewards first|0|prune|NULL");
  r.push_back("2|2024-09-01|650|Cascade: Visa Rewards|0|prune|NULL");
  r.push_back(v <= 2 ? "2|2025-10-01|0|NULL|1|system|NULL" : "2|2025-03-01|0|NULL|1|system|NULL");
  r.push_back("7|2024-03-01|500|Prune: sandbox plan|0|prune|1");
  r.push_back("8|2024-08-01|230|Renewal|0|user|4");  // its sandbox is gone: kept here, never copied
  r.push_back("9|2025-01-01|650|Holidays|0|user|NULL");
  if (v >= 1) r.push_back("9|2025-02-01|0|Back to normal|1|user|NULL");
  r.push_back("10|2025-01-01|80|NULL|0|user|NULL");
  r.push_back("10|2025-05-01|80|NULL|0|user|NULL");
  r.push_back("11|2024-05-01|300|Prune: Travel Card|0|prune|NULL");
  if (v <= 1) r.push_back("11|2025-10-01|0|NULL|1|system|NULL");
  r.push_back("13|2024-01-01|140|NULL|0|user|NULL");
  r.push_back("13|2024-11-01|170|Price spike|0|user|NULL");
  r.push_back("13|2024-12-01|140|Back down|0|user|NULL");
  r.push_back("13|2025-02-01|0|Try without|0|user|1");
  r.push_back("14|2024-06-01|50|NULL|0|user|NULL");
  r.push_back("14|2025-01-01|100|Cold snap|0|user|NULL");
  if (v >= 1) r.push_back("14|2025-02-01|0|NULL|1|system|NULL");
  if (v >= 3) {
    r.push_back("14|2025-04-01|95|Statement|0|statement|NULL");
    r.push_back("14|2025-05-01|88|Statement|0|statement|NULL");
  }
  return r;
}

Rows expected_completions(int v) {
  // id|type|event id|month|occurrence|amount
  Rows r = {
      "1|bill|1|2024-12-01|0|NULL",
      "3|income|1|2024-12-01|0|NULL",
      "4|income|2|2024-12-01|2|NULL",
      "5|income|3|2025-03-01|1|NULL",
      "6|income|32|2025-02-01|0|NULL",  // stream 3 had not started yet
      "7|income|7|2025-05-01|2|NULL",
      "8|income|73|2025-05-01|0|NULL",  // stream 73 is monthly: the id is its own
      "9|one_time_income|1|2025-04-01|0|NULL",
      "10|one_time_expense|1|2025-05-01|0|NULL",
      "11|income|11|2024-12-01|0|NULL",
  };
  if (v >= 4) r.push_back("12|transfer|1|2025-04-01|0|NULL");
  return r;
}

Rows expected_transfers(int v) {
  if (v < 4) return {};
  // id|label|from|to|frequency|mode|amount|start|end|notes|sandbox
  return {
      "1|Move bonus to savings|1|2|once|fixed|500|2025-04-01|2025-04-01|NULL|NULL",
      "2|Extra card payment|1|3|once|fixed|200|2025-05-01|2025-05-01|From account set to Checking by the 1.3.8 "
      "update.|NULL",
      "4|Sandbox savings|1|2|once|fixed|250|2025-03-01|2025-03-01|Only if hired|1",
      "5|Fund brokerage|1|8|once|fixed|1000|2025-08-01|2025-08-01|Yearly top-up\nFrom account set to Checking by "
      "the 1.3.8 update.|NULL",
  };
}

// Rows of the old file that the upgrade removes, by table (ids).
std::map<std::string, Rows> expected_removed(int v) {
  std::map<std::string, Rows> r = {
      // The bill that only fed the savings account, and what hung off it.
      {"bills", v == 0 ? Rows{"3", "12"} : Rows{"12"}},
      {"bill_amount_schedule", v == 0 ? Rows{"12", "25"} : Rows{"12"}},
      {"monthly_overrides", v == 0 ? Rows{"2", "3"} : Rows{"2"}},
      {"spending_entries", Rows{"2"}},
      {"event_completions", v >= 4 ? Rows{"2", "13"} : Rows{"2"}},
  };
  return r;
}

// Columns whose values the upgrade may change; every other column that the
// old file and the upgraded one share keeps its value in every kept row.
const std::map<std::string, std::set<std::string>>& changed_columns() {
  static const std::map<std::string, std::set<std::string>> m = {
      {"accounts", {"cc_is_autopay", "cc_payment_type", "interest_rate", "updated_at"}},
      {"bills", {"label", "is_auto_generated", "parent_account_id", "frequency", "updated_at"}},
      {"income_streams", {"frequency", "pay_anchor_date", "schedule_checked"}},
      {"event_completions", {"event_type", "event_id"}},
      {"bill_amount_schedule", {"amount", "label", "is_terminator", "source"}},
      {"cc_cycle_snapshots", {"bill_id"}},
  };
  return m;
}

std::string expected_log(int v) {
  std::string log;
  if (v >= 4) log += "schema v8: one-time transfer 3 \"Placeholder\" not copied: its amount is $0 or less\n";
  log +=
      "schema v8: bill 12 \"Savings deposit\" moved money between your own accounts; deleted (add it again on "
      "the Transfers page)\n";
  return log;
}

TEST_F(LegacyUpgrade, EveryOldVersionUpgradesWithNothingLost) {
  for (int v = 0; v <= 6; ++v) {
    SCOPED_TRACE(fmt::format("version {}", v));
    const std::string path = copy_of(v);
    const std::string original = read_bytes(path);

    ::testing::internal::CaptureStderr();
    auto opened = db::open_rw(path, kUpgradeDay);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    sqlite::Connection& conn = *opened;
    // Only the last step reports what it could not carry over.
    EXPECT_EQ(logged, expected_log(v));

    EXPECT_EQ(pragma(conn, "user_version"), 8);
    EXPECT_EQ(pragma(conn, "foreign_keys"), 1);
    EXPECT_EQ(rows_of(conn, "PRAGMA integrity_check"), Rows{"ok"});
    EXPECT_EQ(rows_of(conn, "PRAGMA foreign_key_check"), Rows{});
    EXPECT_EQ(read_bytes(path + ".pre-migration.bak"), original);

    EXPECT_EQ(
        rows_of(conn, "SELECT id, type, cc_is_autopay, cc_payment_type, loc_payment_type FROM accounts ORDER BY id"),
        expected_accounts());
    // The rates the old file kept as percentages, as fractions.
    EXPECT_EQ(rows_of(conn, "SELECT id, interest_rate FROM accounts ORDER BY id"),
              (Rows{"1|NULL", "2|NULL", "3|0.229", "4|0.2699", "5|0.075", "6|0.11", "7|0.195", "8|NULL", "9|0.18"}));
    EXPECT_EQ(rows_of(conn,
                      "SELECT id, label, frequency, pay_anchor_date, start_month, default_amount, pay_from_account_id, "
                      "pay_to_account_id, is_auto_generated, auto_source_account_id, parent_account_id, "
                      "sandbox_session_id FROM bills ORDER BY id"),
              expected_bills(v));
    EXPECT_EQ(rows_of(conn,
                      "SELECT id, frequency, pay_anchor_date, schedule_checked, raise_month, start_month, "
                      "sandbox_session_id FROM income_streams ORDER BY id"),
              expected_income(v));
    EXPECT_EQ(rows_of(conn,
                      "SELECT item_type, item_id, effective_month, kind, value, one_month, source, label, "
                      "sandbox_session_id, CASE created_at WHEN date('now') THEN 'today' ELSE created_at END FROM "
                      "amount_changes ORDER BY item_type, item_id, sandbox_session_id, effective_month"),
              expected_amount_changes(v));
    EXPECT_EQ(rows_of(conn,
                      "SELECT bill_id, effective_month, amount, label, is_terminator, source, sandbox_session_id FROM "
                      "bill_amount_schedule ORDER BY bill_id, sandbox_session_id, effective_month"),
              expected_schedule(v));
    EXPECT_EQ(
        rows_of(conn, "SELECT id, event_type, event_id, month, occurrence, amount FROM event_completions ORDER BY id"),
        expected_completions(v));
    EXPECT_EQ(rows_of(conn,
                      "SELECT id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month, "
                      "end_month, notes, sandbox_session_id FROM transfers ORDER BY id"),
              expected_transfers(v));

    // The legacy change tables and the rows around the bills stay, except
    // what belonged to the bill that only fed the savings account.
    EXPECT_EQ(rows_of(conn,
                      "SELECT income_stream_id, effective_month, new_amount, label, sandbox_session_id FROM "
                      "income_adjustments ORDER BY id"),
              (Rows{"1|2025-01-01|5150|Cost of living|NULL", "1|2025-07-01|5400|Promotion|NULL",
                    "1|2025-07-01|5450|NULL|NULL", "8|2026-02-01|5900|First review|1"}));
    EXPECT_EQ(rows_of(conn, "SELECT id, income_stream_id FROM one_time_income ORDER BY id"),
              (Rows{"1|NULL", "2|NULL"}));
    EXPECT_EQ(rows_of(conn, "SELECT id, bill_id, month_number, amount FROM monthly_overrides ORDER BY id"),
              Rows{"1|13|1|420"});
    EXPECT_EQ(rows_of(conn, "SELECT id, bill_id, amount FROM spending_entries ORDER BY id"), Rows{"1|9|142.37"});
    EXPECT_EQ(rows_of(conn, "SELECT id, bill_id FROM cc_cycle_snapshots ORDER BY id"),
              (Rows{"1|2", "2|NULL", "3|NULL"}));
    EXPECT_EQ(rows_of(conn, "SELECT id, attack_order FROM strategy_config"), v >= 2 ? Rows{"1|[3, 7, 4]"} : Rows{});
    EXPECT_EQ(rows_of(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'one_time_transfers'"), Rows{"0"});

    // Against the safety copy: no row goes missing but those the steps
    // remove, and no value changes but those the steps set. The change
    // tables that the steps rewrite are checked row by row above.
    ASSERT_TRUE(conn.execute("ATTACH DATABASE ?1 AS old", {path + ".pre-migration.bak"}).has_value());
    const auto removed = expected_removed(v);
    for (const std::string& table : rows_of(conn,
                                            "SELECT o.name FROM old.sqlite_master o JOIN main.sqlite_master n ON "
                                            "n.name = o.name AND n.type = 'table' WHERE o.type = 'table' AND o.name "
                                            "NOT IN ('sqlite_sequence', 'amount_changes') ORDER BY o.name")) {
      SCOPED_TRACE(table);
      const auto gone = removed.find(table);
      EXPECT_EQ(
          rows_of(conn,
                  fmt::format("SELECT id FROM old.{0} WHERE id NOT IN (SELECT id FROM main.{0}) ORDER BY id", table)),
          gone == removed.end() ? Rows{} : gone->second);
      const auto changed = changed_columns().find(table);
      std::vector<std::string> differs;
      for (const std::string& column :
           rows_of(conn, fmt::format("SELECT name FROM pragma_table_info('{0}', 'old') WHERE name IN (SELECT name "
                                     "FROM pragma_table_info('{0}', 'main'))",
                                     table))) {
        if (changed != changed_columns().end() && changed->second.contains(column)) continue;
        differs.push_back(fmt::format("o.{0} IS NOT n.{0}", column));
      }
      ASSERT_FALSE(differs.empty());
      EXPECT_EQ(rows_of(conn, fmt::format("SELECT o.id FROM old.{0} o JOIN main.{0} n ON n.id = o.id WHERE {1}", table,
                                          fmt::join(differs, " OR "))),
                Rows{});
    }
    ASSERT_TRUE(conn.exec("DETACH DATABASE old").has_value());

    // Rebuilt tables go on counting ids after the highest one they had, so
    // an id of a deleted row never comes back.
    ASSERT_TRUE(conn.execute("INSERT INTO bills (label, default_amount, start_month) VALUES ('New', 1, '2025-11-01')")
                    .has_value());
    EXPECT_EQ(conn.last_insert_rowid(), 16);
    ASSERT_TRUE(conn.execute("INSERT INTO income_streams (scenario_id, label, amount, start_month) "
                             "VALUES (1, 'New', 1, '2025-11-01')")
                    .has_value());
    EXPECT_EQ(conn.last_insert_rowid(), 74);

    auto fresh = fresh_file();
    EXPECT_EQ(schema_of(conn), schema_of(fresh));
  }
}

// An older file keeps a yearly rate of 1 or more as a percentage: the
// upgrade makes it the fraction the program reads (rounded to 8 places, 1
// being 1 %), live and what-if rows alike, and leaves a rate below 1 and a
// missing one as they were. A file of today's version is never touched.
TEST_F(LegacyUpgrade, RatesKeptAsPercentagesBecomeFractionsOnlyInOlderFiles) {
  auto opened = upgrade_quietly(changed_copy_of(
      6,
      "UPDATE accounts SET interest_rate = 1 WHERE id = 3; UPDATE accounts SET interest_rate = 0.5 WHERE id = 4; "
      "UPDATE accounts SET interest_rate = 12.345678912 WHERE id = 6; UPDATE accounts SET interest_rate = 0 "
      "WHERE id = 9; UPDATE bills SET loan_annual_rate = 6.5 WHERE id = 9; UPDATE bills SET loan_annual_rate = 0.065 "
      "WHERE id = 13; UPDATE bills SET loan_annual_rate = 4.25 WHERE id = 7;"));
  ASSERT_TRUE(opened.has_value()) << opened.error().text();
  EXPECT_EQ(rows_of(*opened, "SELECT id, interest_rate FROM accounts ORDER BY id"),
            (Rows{"1|NULL", "2|NULL", "3|0.01", "4|0.5", "5|0.075", "6|0.12345679", "7|0.195", "8|NULL", "9|0"}));
  EXPECT_EQ(rows_of(*opened,
                    "SELECT id, sandbox_session_id, loan_annual_rate FROM bills WHERE loan_annual_rate "
                    "IS NOT NULL ORDER BY id"),
            (Rows{"7|1|0.0425", "9|NULL|0.065", "13|NULL|0.065"}));

  // Today's version: whatever it holds stays.
  {
    auto fresh = fresh_file();
    ASSERT_TRUE(fresh
                    .exec("INSERT INTO accounts (id, name, type, current_balance, interest_rate) VALUES "
                          "(1, 'Card', 'credit_card', -100, 0.229), (2, 'Odd', 'credit_card', -100, 22.9)")
                    .has_value());
  }
  const std::string path = (dir_ / "fresh.db").string();
  auto reopened = upgrade_quietly(path);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().text();
  EXPECT_EQ(rows_of(*reopened, "SELECT id, interest_rate FROM accounts ORDER BY id"), (Rows{"1|0.229", "2|22.9"}));
}

// Legacy changes whose stream, bill or sandbox is gone have nothing to belong
// to and are not copied; the file's own dangling rows are no reason to stop.
TEST_F(LegacyUpgrade, LegacyChangesOfDeletedItemsAreNotCopied) {
  auto opened = upgrade_quietly(
      changed_copy_of(4,
                      "PRAGMA foreign_keys = 0;"
                      "INSERT INTO income_adjustments (id, income_stream_id, effective_month, new_amount) "
                      "VALUES (20, 99, '2025-08-01', 10);"
                      "INSERT INTO income_adjustments (id, income_stream_id, effective_month, new_amount, "
                      "sandbox_session_id) VALUES (21, 1, '2025-08-01', 20, 42);"
                      "INSERT INTO bill_amount_schedule (id, bill_id, effective_month, amount) "
                      "VALUES (30, 99, '2025-08-01', 30);"));
  ASSERT_TRUE(opened.has_value()) << opened.error().text();

  EXPECT_EQ(rows_of(*opened,
                    "SELECT item_type, item_id, value FROM amount_changes WHERE effective_month = '2025-08-01' OR "
                    "item_id = 99 OR sandbox_session_id = 42"),
            Rows{});
  EXPECT_EQ(rows_of(*opened, "SELECT \"table\", rowid, parent FROM pragma_foreign_key_check ORDER BY 1, 2"),
            (Rows{"bill_amount_schedule|30|bills", "income_adjustments|20|income_streams",
                  "income_adjustments|21|sandbox_sessions"}));
  EXPECT_EQ(pragma(*opened, "user_version"), 8);
}

// Legacy change tables without creation times: the copies are stamped with
// the day of the upgrade.
TEST_F(LegacyUpgrade, ChangesWithoutCreationTimeAreStampedToday) {
  auto opened = upgrade_quietly(changed_copy_of(4,
                                                "ALTER TABLE income_adjustments DROP COLUMN created_at;"
                                                "ALTER TABLE bill_amount_schedule DROP COLUMN created_at;"));
  ASSERT_TRUE(opened.has_value()) << opened.error().text();
  EXPECT_EQ(rows_of(*opened,
                    "SELECT item_type, COUNT(*), SUM(created_at = date('now')) FROM amount_changes GROUP BY item_type "
                    "ORDER BY item_type"),
            (Rows{"bill|17|17", "income|3|3"}));
}

// A weekly stream keeps the pay anchor it had (its date part); one without
// a real calendar day there gets the first Friday of its start month, since
// the plan could not be loaded with it.
TEST_F(LegacyUpgrade, WeeklyStreamKeepsItsOwnAnchorWhenItIsADay) {
  struct Case {
    const char* stored;  // SQL literal; stream 10 starts in May 2025
    const char* upgraded;
  };
  const Case cases[] = {
      {"NULL", "2025-05-02"},         {"''", "2025-05-02"},
      {"'2025-05-16'", "2025-05-16"}, {"'2025-05-16 08:30:00'", "2025-05-16"},
      {"'2025-02-30'", "2025-05-02"}, {"'2025-5-16'", "2025-05-02"},
      {"'2460800.5'", "2025-05-02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    auto opened = upgrade_quietly(
        changed_copy_of(6, fmt::format("UPDATE income_streams SET pay_anchor_date = {} WHERE id = 10", c.stored)));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    EXPECT_EQ(rows_of(*opened, "SELECT pay_anchor_date FROM income_streams WHERE id = 10"), Rows{c.upgraded});
  }
}

// A step that fails leaves the whole file at its old version, with the
// safety copy of what was there beside it.
TEST_F(LegacyUpgrade, FailedUpgradeKeepsTheOldVersionAndTheSafetyCopy) {
  struct Case {
    int version;
    const char* damage;  // what makes the upgrade fail
    const char* error;
    const char* old_shape;  // a text that only the old income_streams table holds
  };
  const Case cases[] = {
      // Step 4 fails after steps 1 to 3 deleted, created and changed rows.
      {0, "ALTER TABLE event_completions DROP COLUMN completed_at", "sqlite: no such column: completed_at", "biweekly"},
      {3, "CREATE TABLE amount_changes (id INTEGER PRIMARY KEY)", "sqlite: table amount_changes already exists",
       "biweekly"},
      {6, "ALTER TABLE income_streams ADD COLUMN pay_day INTEGER NULL",
       "invalid: schema v7 upgrade stopped: income_streams.pay_day has no place in the new table", "biweekly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    const std::string path = changed_copy_of(c.version, c.damage);
    const std::string before = read_bytes(path);
    // Rows that the steps change, in columns that every old version has.
    const char* const kept_rows[] = {
        "SELECT id, name, type, cc_is_autopay, cc_payment_type FROM accounts ORDER BY id",
        "SELECT id, label, frequency, is_auto_generated, pay_to_account_id FROM bills ORDER BY id",
        "SELECT id, bill_id, effective_month, amount, label FROM bill_amount_schedule ORDER BY id",
        "SELECT id, event_type, event_id, month FROM event_completions ORDER BY id",
        "SELECT id, frequency, start_month FROM income_streams ORDER BY id",
        "SELECT type, name FROM sqlite_master WHERE name <> 'strategy_config' ORDER BY type, name",
    };
    std::vector<Rows> rows_before;
    {
      auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadWrite);
      ASSERT_TRUE(conn.has_value());
      for (const char* sql : kept_rows) rows_before.push_back(rows_of(*conn, sql));
    }

    auto opened = db::open_rw(path, kUpgradeDay);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().text(), c.error);

    EXPECT_EQ(read_bytes(path + ".pre-migration.bak"), before);
    auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(conn.has_value());
    EXPECT_EQ(pragma(*conn, "user_version"), c.version);
    EXPECT_EQ(rows_of(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'income_streams' AND sql LIKE '%" +
                                 std::string(c.old_shape) + "%'"),
              Rows{"1"});
    EXPECT_EQ(rows_of(*conn, "SELECT frequency FROM bills WHERE id = 8"), Rows{"bimonthly"});
    for (std::size_t i = 0; i < std::size(kept_rows); ++i) {
      EXPECT_EQ(rows_of(*conn, kept_rows[i]), rows_before[i]) << kept_rows[i];
    }
    EXPECT_EQ(rows_of(*conn, "PRAGMA integrity_check"), Rows{"ok"});
  }
}

// ---- What each step builds ----

// The tables each step builds (their indexes and triggers with them).
const std::map<int, std::vector<std::string>>& tables_built_by_step() {
  static const std::map<int, std::vector<std::string>> tables = {
      {5, {"amount_changes"}},
      {6, {"amount_changes"}},
      {7, {"bills", "event_completions", "income_streams"}},
      {8, {"event_completions", "transfer_changes", "transfers"}}};
  return tables;
}

// Each step builds the tables of its own version from texts of its own, so
// a later change of today's schema (db-writer/schema, which a new file is
// built with) changes nothing an old step builds: from every old file, what
// a step builds comes out as that version's pinned description
// (testdata/step_tables.txt), the same from every file. Only a new step may
// change what a file holds. MERIVANE_PIN_STEP_TABLES=1 writes the
// description anew from what the steps build.
TEST_F(LegacyUpgrade, EachStepBuildsTheTablesOfItsOwnVersion) {
  const fs::path pinned = fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "migration" / "testdata" / "step_tables.txt";
  std::map<int, std::string> want;
  {
    std::ifstream in(pinned);
    std::string line;
    int step = 0;
    while (std::getline(in, line)) {
      if (line.starts_with("step ")) {
        step = std::stoi(line.substr(5));
      } else {
        want[step] += line + "\n";
      }
    }
  }
  std::map<int, std::string> built;
  for (int v = 0; v <= 6; ++v) {
    SCOPED_TRACE(fmt::format("version {}", v));
    auto conn = sqlite::Connection::open(copy_of(v), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(conn->exec("PRAGMA foreign_keys = 0; BEGIN IMMEDIATE;").has_value());
    ASSERT_TRUE(db::ensure_schema(*conn).has_value());
    for (int n = v + 1; n <= migrate::kCurrentVersion; ++n) {
      ::testing::internal::CaptureStderr();
      auto stepped = migrate::run_step(*conn, n, kUpgradeDay);
      ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(stepped.has_value()) << "step " << n << ": " << stepped.error().text();
      const auto tables = tables_built_by_step().find(n);
      if (tables == tables_built_by_step().end()) continue;
      std::string description;
      for (const auto& line :
           rows_of(*conn, fmt::format("SELECT type, name, sql FROM sqlite_master WHERE tbl_name IN ('{}') AND sql IS "
                                      "NOT NULL ORDER BY tbl_name, type, name",
                                      fmt::join(tables->second, "', '")))) {
        description += normalized_sql(line) + "\n";
      }
      EXPECT_EQ(description, want[n]) << "step " << n;
      built.emplace(n, description);
    }
  }
  if (std::getenv("MERIVANE_PIN_STEP_TABLES") != nullptr) {
    std::ofstream out(pinned);
    for (const auto& [step, description] : built) out << "step " << step << "\n" << description;
  }
}

}  // namespace
