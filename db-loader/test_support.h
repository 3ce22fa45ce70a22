// Test helpers: real plan files in a temporary folder, built from the
// current schema, filled with plain INSERT statements.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "db-loader/db_loader.h"
#include "sqlite/sqlite.h"

namespace loader::testing {

// The tables the loader reads, in their version-8 shape.
inline constexpr const char* kSchemaV8 = R"sql(
CREATE TABLE sandbox_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL, notes TEXT,
  is_archived INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT (date('now')),
  updated_at TEXT NOT NULL DEFAULT (date('now')), color TEXT);
CREATE TABLE scenarios (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, description TEXT,
  is_baseline INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT (date('now')),
  updated_at TEXT NOT NULL DEFAULT (date('now')));
CREATE TABLE income_adjustments (id INTEGER PRIMARY KEY AUTOINCREMENT,
  income_stream_id INTEGER NOT NULL REFERENCES income_streams (id) ON DELETE CASCADE,
  effective_month TEXT NOT NULL, new_amount REAL NOT NULL, label TEXT,
  sandbox_session_id INTEGER REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (date('now')), applied_from_sandbox_id INTEGER);
CREATE TABLE scenario_switches (id INTEGER PRIMARY KEY AUTOINCREMENT,
  from_scenario_id INTEGER REFERENCES scenarios (id) ON DELETE SET NULL,
  to_scenario_id INTEGER NOT NULL REFERENCES scenarios (id) ON DELETE CASCADE, switch_month TEXT NOT NULL,
  sandbox_session_id INTEGER REFERENCES sandbox_sessions (id) ON DELETE CASCADE, notes TEXT,
  created_at TEXT NOT NULL DEFAULT (date('now')));
CREATE TABLE monthly_overrides (id INTEGER PRIMARY KEY AUTOINCREMENT,
  bill_id INTEGER NOT NULL REFERENCES bills (id) ON DELETE CASCADE,
  month_number INTEGER NOT NULL CHECK (month_number BETWEEN 1 AND 12), amount REAL NOT NULL, notes TEXT,
  updated_at TEXT NOT NULL DEFAULT (date('now')), UNIQUE (bill_id, month_number));
CREATE TABLE one_time_income (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL, amount REAL NOT NULL,
  planned_month TEXT NOT NULL, deposit_account_id INTEGER REFERENCES accounts (id) ON DELETE SET NULL,
  sandbox_session_id INTEGER REFERENCES sandbox_sessions (id) ON DELETE CASCADE, notes TEXT,
  created_at TEXT NOT NULL DEFAULT (date('now')), is_milestone INTEGER NOT NULL DEFAULT 0,
  income_stream_id INTEGER REFERENCES income_streams (id) ON DELETE CASCADE);
CREATE TABLE one_time_expenses (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL, amount REAL NOT NULL,
  planned_month TEXT NOT NULL, pay_from_account_id INTEGER REFERENCES accounts (id) ON DELETE SET NULL,
  sandbox_session_id INTEGER REFERENCES sandbox_sessions (id) ON DELETE CASCADE, notes TEXT,
  created_at TEXT NOT NULL DEFAULT (date('now')), is_milestone INTEGER NOT NULL DEFAULT 0);
CREATE TABLE spending_entries (id INTEGER PRIMARY KEY AUTOINCREMENT,
  bill_id INTEGER NOT NULL REFERENCES bills (id) ON DELETE CASCADE, month TEXT NOT NULL, amount REAL NOT NULL,
  label TEXT, recorded_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE bill_amount_schedule (id INTEGER PRIMARY KEY AUTOINCREMENT,
  bill_id INTEGER NOT NULL REFERENCES bills (id) ON DELETE CASCADE, effective_month TEXT NOT NULL,
  amount REAL NOT NULL, label TEXT, created_at TEXT NOT NULL DEFAULT (date('now')), sandbox_session_id INTEGER,
  is_terminator INTEGER NOT NULL DEFAULT 0, source TEXT NOT NULL DEFAULT 'user');
CREATE TABLE user_settings (id INTEGER PRIMARY KEY AUTOINCREMENT, birth_year INTEGER,
  projection_end_year INTEGER NOT NULL, default_account_id INTEGER REFERENCES accounts (id) ON DELETE SET NULL,
  created_at TEXT NOT NULL DEFAULT (date('now')), updated_at TEXT NOT NULL DEFAULT (date('now')));
CREATE TABLE accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT 'checking'
    CHECK (type IN ('checking', 'savings', 'credit_card', 'investment', 'other', 'line_of_credit')),
  current_balance REAL NOT NULL DEFAULT 0.00, credit_limit REAL,
  balance_updated_at TEXT NOT NULL DEFAULT (date('now')), is_active INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0, notes TEXT, cc_closing_day INTEGER, cc_payment_day INTEGER,
  cc_payment_account_id INTEGER REFERENCES accounts (id) ON DELETE SET NULL,
  cc_is_autopay INTEGER NOT NULL DEFAULT 0,
  cc_payment_type TEXT NOT NULL DEFAULT 'full' CHECK (cc_payment_type IN ('full', 'fixed', 'minimum')),
  cc_fixed_amount REAL, loc_payment_type TEXT, created_at TEXT NOT NULL DEFAULT (date('now')),
  updated_at TEXT NOT NULL DEFAULT (date('now')), interest_rate REAL, cc_monthly_payment REAL);
CREATE TABLE income_streams (id INTEGER PRIMARY KEY AUTOINCREMENT,
  scenario_id INTEGER NOT NULL REFERENCES scenarios (id) ON DELETE CASCADE, label TEXT NOT NULL,
  amount REAL NOT NULL, frequency TEXT NOT NULL DEFAULT 'monthly', pay_anchor_date TEXT,
  schedule_checked INTEGER NOT NULL DEFAULT 1, start_month TEXT NOT NULL, end_month TEXT,
  deposit_account_id INTEGER REFERENCES accounts (id) ON DELETE SET NULL, notes TEXT, escalation_rate REAL,
  raise_month INTEGER, sandbox_session_id INTEGER REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
  applied_from_sandbox_id INTEGER, created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE bills (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL, category TEXT,
  default_amount REAL NOT NULL, frequency TEXT NOT NULL DEFAULT 'monthly', pay_anchor_date TEXT,
  start_month TEXT NOT NULL, end_month TEXT, is_seasonal INTEGER NOT NULL DEFAULT 0,
  pay_from_account_id INTEGER REFERENCES accounts (id) ON DELETE SET NULL,
  pay_to_account_id INTEGER REFERENCES accounts (id), is_active INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0, loan_is_amortized INTEGER NOT NULL DEFAULT 0,
  loan_original_principal REAL, loan_annual_rate REAL, loan_term_months INTEGER, loan_origination_date TEXT,
  notes TEXT, escalation_rate REAL, raise_month INTEGER, is_auto_generated INTEGER NOT NULL DEFAULT 0,
  auto_source_account_id INTEGER, is_user_edited INTEGER NOT NULL DEFAULT 0, is_locked INTEGER NOT NULL DEFAULT 0,
  is_envelope INTEGER NOT NULL DEFAULT 0, parent_account_id INTEGER REFERENCES accounts (id) ON DELETE CASCADE,
  sandbox_session_id INTEGER REFERENCES sandbox_sessions (id) ON DELETE CASCADE, applied_from_sandbox_id INTEGER,
  created_at TEXT NOT NULL DEFAULT (date('now')), updated_at TEXT NOT NULL DEFAULT (date('now')));
CREATE TABLE amount_changes (id INTEGER PRIMARY KEY AUTOINCREMENT,
  item_type TEXT NOT NULL CHECK (item_type IN ('income', 'bill')), item_id INTEGER NOT NULL,
  effective_month TEXT NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('set', 'percent', 'ends', 'resume')),
  value REAL, one_month INTEGER NOT NULL DEFAULT 0, source TEXT NOT NULL DEFAULT 'user', label TEXT,
  sandbox_session_id INTEGER REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (date('now')));
CREATE TABLE transfers (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL,
  from_account_id INTEGER NOT NULL REFERENCES accounts (id), to_account_id INTEGER NOT NULL REFERENCES accounts (id),
  frequency TEXT NOT NULL CHECK (frequency IN ('once', 'monthly')),
  amount_mode TEXT NOT NULL CHECK (amount_mode IN ('fixed', 'above')), amount REAL, keep_at_least REAL,
  start_month TEXT NOT NULL, end_month TEXT, stop_after_total REAL, moved_before REAL NOT NULL DEFAULT 0,
  notes TEXT, sandbox_session_id INTEGER REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (date('now')), updated_at TEXT);
CREATE TABLE transfer_changes (id INTEGER PRIMARY KEY AUTOINCREMENT,
  transfer_id INTEGER NOT NULL REFERENCES transfers (id) ON DELETE CASCADE, effective_month TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('amount', 'keep', 'pause', 'ends')), value REAL,
  one_month INTEGER NOT NULL DEFAULT 0 CHECK (one_month IN (0, 1)),
  sandbox_session_id INTEGER REFERENCES sandbox_sessions (id) ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (date('now')));
CREATE TABLE event_completions (id INTEGER PRIMARY KEY AUTOINCREMENT, event_type TEXT NOT NULL,
  event_id INTEGER NOT NULL, month TEXT NOT NULL, occurrence INTEGER NOT NULL DEFAULT 0,
  amount REAL, completed_at TEXT NOT NULL DEFAULT (datetime('now')),
  UNIQUE (event_type, event_id, month, occurrence));
INSERT INTO scenarios (id, name, description, is_baseline) VALUES (1, 'Current', 'My current income and employment', 1);
INSERT INTO user_settings (id, projection_end_year) VALUES (1, 2066);
PRAGMA user_version = 8;
)sql";

// A plan file in a fresh temporary folder, removed with the object.
class TempPlan {
 public:
  TempPlan() {
    auto base = std::filesystem::temp_directory_path() /
                ("merivane-loader-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    dir_ = base;
    path_ = (base / "plan.db").string();
  }
  ~TempPlan() {
    conn_ = sqlite::Connection{};
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempPlan(const TempPlan&) = delete;
  TempPlan& operator=(const TempPlan&) = delete;

  const std::string& path() const { return path_; }
  const std::filesystem::path& dir() const { return dir_; }

  // The file with the current schema and its seed rows.
  static std::unique_ptr<TempPlan> with_schema() {
    auto p = std::make_unique<TempPlan>();
    p->exec(kSchemaV8);
    return p;
  }

  // A writable connection kept open for the test's inserts.
  sqlite::Connection& conn() {
    if (conn_.handle() == nullptr) {
      auto c = sqlite::Connection::open(path_, sqlite::OpenMode::Create);
      EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message);
      conn_ = std::move(*c);
      // Tests write rows that refer to items they never create; the loader
      // itself does not rely on the references.
      EXPECT_TRUE(conn_.exec("PRAGMA foreign_keys = OFF").has_value());
    }
    return conn_;
  }

  void exec(const std::string& sql) {
    auto r = conn().exec(sql);
    ASSERT_TRUE(r.has_value()) << r.error().message << "\n" << sql;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
  std::string path_;
  sqlite::Connection conn_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string testdata(const std::string& name) {
  return std::string(MERIVANE_SOURCE_DIR) + "/db-loader/testdata/" + name;
}

}  // namespace loader::testing
