// Test support for the plan-file tests: temporary folders and real files.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db-writer/db_writer.h"
#include "db-writer/helpers.h"
#include "db-writer/migration/migrate.h"
#include "db-writer/migration/version_texts.h"
#include "db-writer/schema/schema_texts.h"
#include "db-writer/write_frame.h"

namespace db::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "merivane-db-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The day the tests build, upgrade and write their files on, unless a test
// gives its own.
inline const engine::Date kToday = engine::make_date(2026, 6, 15);

// A new plan file in its own temporary folder, opened for writing, for the
// tests that work on the current schema.
class FreshPlanFile : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = create_fresh_db(path_, kToday);
    ASSERT_TRUE(made.has_value()) << made.error().text();
    auto c = open_rw(path_, kToday);
    ASSERT_TRUE(c.has_value()) << c.error().text();
    conn_ = std::move(*c);
  }
  TempDir dir_;
  std::string path_ = dir_.file("plan.db");
  sqlite::Connection conn_;
};

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files a first build works in beside the plan at `path`.
inline std::vector<std::string> build_files_beside(const std::string& path) {
  std::vector<std::string> found;
  const std::filesystem::path plan(path);
  const std::string prefix = plan.filename().string() + ".creating";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(plan.parent_path(), ec)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path().string());
  }
  return found;
}

inline sqlite::Connection open_plain(const std::string& path) {
  auto c = sqlite::Connection::open(path, sqlite::OpenMode::Create);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message);
  return std::move(*c);
}

inline void exec_ok(sqlite::Connection& c, std::string_view sql) {
  auto r = c.exec(sql);
  ASSERT_TRUE(r.has_value()) << r.error().message << "\n" << sql;
}

inline std::int64_t int_of(sqlite::Connection& c, std::string_view sql) {
  auto r = c.query_int(sql);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message) << "\n" << sql;
  return r.value_or(-999);
}

// Every row of a query as text cells joined by "|" ("NULL" for NULL).
inline std::vector<std::string> rows_of(sqlite::Connection& c, std::string_view sql) {
  std::vector<std::string> out;
  auto stmt = c.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << (stmt ? "" : stmt.error().message) << "\n" << sql;
  if (!stmt) return out;
  while (true) {
    auto more = stmt->step();
    EXPECT_TRUE(more.has_value()) << (more ? "" : more.error().message) << "\n" << sql;
    if (!more || !*more) break;
    std::string row;
    for (int i = 0; i < stmt->column_count(); ++i) {
      if (i > 0) row += "|";
      switch (stmt->column_type(i)) {
        case 1: row += std::to_string(stmt->get_int(i).value_or(0)); break;
        case 2: row += fmt::format("{}", stmt->get_float(i).value_or(0)); break;
        case 3: row += stmt->get_text(i).value_or("?"); break;
        case 5: row += "NULL"; break;
        default: row += "BLOB"; break;
      }
    }
    out.push_back(row);
  }
  return out;
}

// A plan file at version 7 exactly as the first-run build of that version
// wrote it.
inline void write_v7_file(const std::string& path) {
  auto c = open_plain(path);
  exec_ok(c, migrate::versions::version_7_file_batch());
}

// A version-7 household with everything step 8 has to sort out: one-time
// transfers to copy, to fill in and to skip, bills that pay into own
// accounts (live and in a sandbox) with rows hanging off them, card and
// credit-line payment bills that stay, and completions of all kinds.
// `bulk` adds that many copyable transfers and completions, to make the
// upgrade take long enough to be interrupted.
inline void write_v7_plan(const std::string& path, int bulk = 0) {
  write_v7_file(path);
  auto c = open_plain(path);
  exec_ok(c, R"sql(
PRAGMA foreign_keys = 0;
BEGIN;
INSERT INTO accounts (id, name, type, is_active) VALUES
  (1, 'Checking', 'checking', 1), (2, 'Savings', 'savings', 1), (3, 'Visa', 'credit_card', 1),
  (4, 'HELOC', 'line_of_credit', 1), (5, 'Old checking', 'checking', 0), (6, 'Brokerage', 'investment', 1);
UPDATE accounts SET cc_payment_account_id = 1 WHERE id IN (3, 4);
UPDATE user_settings SET default_account_id = 6;
INSERT INTO sandbox_sessions (id, label) VALUES (1, 'Try a move');
INSERT INTO income_streams (id, scenario_id, label, amount, frequency, start_month, deposit_account_id)
  VALUES (1, 1, 'Salary', 4000, 'monthly', '2024-01-01', 1);
INSERT INTO one_time_transfers (id, label, amount, planned_month, from_account_id, to_account_id, sandbox_session_id, notes, created_at) VALUES
  (1, 'Move to savings', 500, '2025-03-01', 1, 2, NULL, NULL, '2024-11-02'),
  (2, 'No from', 200, '2025-04-01', NULL, 2, NULL, '  ', '2024-11-03'),
  (3, 'No from, noted', 100, '2025-05-01', 0, 2, NULL, 'keep this', '2024-11-04'),
  (4, 'Zero', 0, '2025-03-01', 1, 2, NULL, NULL, '2024-11-05'),
  (5, 'No to', 50, '2025-03-01', 1, NULL, NULL, NULL, '2024-11-06'),
  (6, 'Same', 50, '2025-03-01', 2, 2, NULL, NULL, '2024-11-07'),
  (7, 'Gone account', 50, '2025-03-01', 1, 99, NULL, NULL, '2024-11-08'),
  (8, 'Gone sandbox', 50, '2025-03-01', 1, 2, 7, NULL, '2024-11-09'),
  (9, 'Sandbox move', 75, '2025-06-01', 1, 6, 1, 'try', '2024-11-10');
INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id, pay_to_account_id, parent_account_id, sandbox_session_id) VALUES
  (1, 'Rent', 1200, '2024-01-01', 1, NULL, NULL, NULL),
  (2, 'Visa payment', 300, '2024-01-01', 1, 3, 3, NULL),
  (3, 'Savings deposit', 250, '2024-01-01', 1, 2, NULL, NULL),
  (4, 'Invest in sandbox', 80, '2024-01-01', 1, 6, NULL, 1),
  (5, 'HELOC payment', 150, '2024-01-01', 1, 4, 4, NULL);
INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value) VALUES
  ('bill', 1, '2025-01-01', 'set', 1250), ('bill', 3, '2025-01-01', 'set', 300), ('income', 1, '2025-01-01', 'set', 4100);
INSERT INTO spending_entries (bill_id, month, amount) VALUES (1, '2025-01-01', 10), (3, '2025-01-01', 20);
INSERT INTO monthly_overrides (bill_id, month_number, amount) VALUES (1, 6, 1300), (3, 6, 400);
INSERT INTO bill_amount_schedule (bill_id, effective_month, amount) VALUES (1, '2023-01-01', 1100), (3, '2023-01-01', 200);
INSERT INTO cc_cycle_snapshots (id, account_id, cycle_closing_date, sealed_balance, bill_id) VALUES (1, 3, '2025-01-20', 500, 3);
INSERT INTO event_completions (id, event_type, event_id, month, occurrence, completed_at) VALUES
  (1, 'bill', 1, '2025-01-01', 0, '2025-01-03 10:00:00'),
  (2, 'bill', 3, '2025-01-01', 0, '2025-01-03 10:00:01'),
  (3, 'income', 1, '2025-01-01', 0, '2025-01-03 10:00:02'),
  (4, 'one_time_transfer', 1, '2025-03-01', 0, '2025-03-03 10:00:03'),
  (5, 'one_time_transfer', 4, '2025-03-01', 0, '2025-03-03 10:00:04'),
  (6, 'bill', 4, '2025-01-01', 0, '2025-01-03 10:00:05');
COMMIT;
)sql");
  if (bulk > 0) {
    exec_ok(c, fmt::format(R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})
INSERT INTO one_time_transfers (id, label, amount, planned_month, from_account_id, to_account_id, notes)
  SELECT 1000 + i, 'Bulk ' || i, i, '2026-01-01', CASE WHEN i % 3 = 0 THEN NULL ELSE 1 END, 2, printf('%0500d', i) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})
INSERT INTO event_completions (event_type, event_id, month) SELECT 'one_time_transfer', 1000 + i, '2026-01-01' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0})
INSERT INTO event_completions (event_type, event_id, month) SELECT 'bill', 1, printf('%04d-01-01', 3000 + i) FROM n;
COMMIT;
)sql",
                           bulk));
  }
}

}  // namespace db::testing
