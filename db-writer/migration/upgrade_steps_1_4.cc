// Steps 1 to 4: card and credit-line payment bills leave the old generated
// scheme, legacy bill changes learn their origin, and completions admit
// one-time transfers. They run inside the migrator's transaction with
// foreign keys off, and any error rolls the whole upgrade back.
#include <optional>
#include <string>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/migration/upgrade_sql.h"
#include "db-writer/migration/upgrade_steps.h"

namespace migrate {

using upgrade_sql::first_int;
using upgrade_sql::ids;
using upgrade_sql::run;
using upgrade_sql::run_script;

// Generated bills of cards paid by hand and of credit lines stay as the
// user's own bills; cards on autopay lose theirs and get one plain payment
// bill, because autopay no longer exists and the card is now paid in full.
db::WriteResult<void> step_1(sqlite::Connection& conn, engine::Date today) {
  if (auto r = run(conn,
                   "UPDATE bills SET is_auto_generated = 0, label = CASE WHEN label LIKE 'Auto: %' "
                   "THEN substr(label, 7) ELSE label END WHERE is_auto_generated = 1 AND sandbox_session_id IS NULL "
                   "AND auto_source_account_id IN (SELECT id FROM accounts WHERE type = 'credit_card' AND "
                   "cc_is_autopay = 0)");
      !r)
    return r;
  if (auto r = run(conn,
                   "UPDATE bills SET is_auto_generated = 0 WHERE is_auto_generated = 1 AND sandbox_session_id IS NULL "
                   "AND pay_to_account_id IN (SELECT id FROM accounts WHERE type = 'line_of_credit')");
      !r)
    return r;
  auto accounts = ids(conn,
                      "SELECT id FROM accounts WHERE type = 'credit_card' OR (type = 'line_of_credit' AND "
                      "loc_payment_type = 'interest_only')");
  if (!accounts) return std::unexpected(accounts.error());
  for (std::int64_t account : *accounts) {
    // The reset deletes the account's generated bills; what hangs off them
    // goes with them, as it would with foreign keys on.
    auto generated = ids(conn,
                         "SELECT id FROM bills WHERE auto_source_account_id = ?1 AND is_auto_generated = 1 AND "
                         "sandbox_session_id IS NULL",
                         {account});
    if (!generated) return std::unexpected(generated.error());
    if (auto r = upgrade_sql::clear_bill_dependants(conn, *generated); !r) return r;
    if (auto bill = db::reset_card_payment_bill(conn, account, today); !bill) return std::unexpected(bill.error());
  }
  return run(conn,
             "UPDATE accounts SET cc_payment_type = 'full', cc_is_autopay = 0 WHERE type = 'credit_card' AND "
             "cc_is_autopay = 1");
}

// Each card and credit line gets a parent bill: the one it generated if
// there is one, else its lowest live bill.
db::WriteResult<void> step_2(sqlite::Connection& conn) {
  auto accounts = ids(conn, "SELECT id FROM accounts WHERE type IN ('credit_card', 'line_of_credit')");
  if (!accounts) return std::unexpected(accounts.error());
  for (std::int64_t account : *accounts) {
    auto has_parent = first_int(conn,
                                "SELECT EXISTS(SELECT 1 FROM bills WHERE pay_to_account_id = ?1 AND "
                                "parent_account_id = ?1 AND sandbox_session_id IS NULL)",
                                {account});
    if (!has_parent) return std::unexpected(has_parent.error());
    if (has_parent->value_or(0) != 0) continue;
    auto bill = first_int(conn,
                          "SELECT id FROM bills WHERE pay_to_account_id = ?1 AND sandbox_session_id IS NULL "
                          "ORDER BY CASE WHEN auto_source_account_id = ?1 THEN 0 ELSE 1 END, id LIMIT 1",
                          {account});
    if (!bill) return std::unexpected(bill.error());
    if (!*bill) continue;
    if (auto r = run(conn, "UPDATE bills SET parent_account_id = ?1 WHERE id = ?2", {account, **bill}); !r) return r;
  }
  return {};
}

namespace {

struct CardParentBill {
  std::int64_t bill_id = 0;
  std::optional<std::string> payment_type;
};

db::WriteResult<std::vector<CardParentBill>> card_parent_bills(sqlite::Connection& conn) {
  auto stmt = conn.prepare(
      "SELECT b.id, a.cc_payment_type FROM bills b JOIN accounts a ON a.id = b.pay_to_account_id WHERE "
      "b.sandbox_session_id IS NULL AND b.parent_account_id = a.id AND a.type = 'credit_card'");
  if (!stmt) return std::unexpected(db::WriteError::sqlite(stmt.error()));
  std::vector<CardParentBill> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db::WriteError::sqlite(row.error()));
    if (!*row) break;
    auto id = stmt->get_int(0);
    if (!id) return std::unexpected(db::WriteError::sqlite(id.error()));
    auto type = stmt->get_optional_text(1);
    if (!type) return std::unexpected(db::WriteError::sqlite(type.error()));
    out.push_back({*id, std::move(*type)});
  }
  return out;
}

// Whether the live legacy change in force in `month` is an amount that the
// payoff plan set (not a terminator).
db::WriteResult<bool> payoff_amount_in_force(sqlite::Connection& conn, std::int64_t bill_id, const std::string& month) {
  auto stmt = conn.prepare(
      "SELECT is_terminator, source FROM bill_amount_schedule WHERE bill_id = ?1 AND effective_month <= ?2 AND "
      "sandbox_session_id IS NULL ORDER BY effective_month DESC LIMIT 1");
  if (!stmt) return std::unexpected(db::WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({bill_id, month}); !b) return std::unexpected(db::WriteError::sqlite(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(db::WriteError::sqlite(row.error()));
  if (!*row) return false;
  auto terminator = stmt->get_optional_int(0);
  if (!terminator) return std::unexpected(db::WriteError::sqlite(terminator.error()));
  auto source = stmt->get_optional_text(1);
  if (!source) return std::unexpected(db::WriteError::sqlite(source.error()));
  if (terminator->value_or(0) == 1) return false;
  return *source == std::optional<std::string>("prune");
}

}  // namespace

// Marks the payoff plan's legacy rows and ends, from this month, a payoff
// amount that still stands on a card's parent bill, unless a stored strategy
// still manages that card (one not paid in full).
db::WriteResult<void> step_3(sqlite::Connection& conn, engine::Date today) {
  if (auto r = run(conn,
                   "UPDATE bill_amount_schedule SET source = 'prune' WHERE label LIKE 'Prune: %' OR label LIKE "
                   "'Cascade: %'");
      !r)
    return r;
  if (auto r = run(conn,
                   "UPDATE bill_amount_schedule SET source = 'system' WHERE is_terminator = 1 AND label IS NULL AND "
                   "source = 'user'");
      !r)
    return r;
  const std::string month = db::current_month_text(today);
  auto strategy = first_int(conn, "SELECT EXISTS(SELECT 1 FROM strategy_config)");
  if (!strategy) return std::unexpected(strategy.error());
  const bool strategy_stored = strategy->value_or(0) != 0;

  auto bills = card_parent_bills(conn);
  if (!bills) return std::unexpected(bills.error());
  for (const auto& bill : *bills) {
    if (strategy_stored && bill.payment_type != std::optional<std::string>("full")) continue;
    auto payoff = payoff_amount_in_force(conn, bill.bill_id, month);
    if (!payoff) return std::unexpected(payoff.error());
    if (!*payoff) continue;
    if (auto r = run(conn,
                     "INSERT INTO bill_amount_schedule (bill_id, effective_month, amount, label, is_terminator, "
                     "source) VALUES (?1, ?2, 0, NULL, 1, 'system') ON CONFLICT(bill_id, effective_month) WHERE "
                     "sandbox_session_id IS NULL DO UPDATE SET amount = 0, label = NULL, is_terminator = 1, "
                     "source = 'system'",
                     {bill.bill_id, month});
        !r)
      return r;
  }
  return {};
}

// The completions table in the shape that admits one-time transfers. Only
// the five columns that every older shape has are copied.
db::WriteResult<void> step_4(sqlite::Connection& conn) {
  auto sql = upgrade_sql::table_sql(conn, "event_completions");
  if (!sql) return std::unexpected(sql.error());
  if (!*sql || (*sql)->find("one_time_transfer") != std::string::npos) return {};
  return run_script(conn, R"sql(
CREATE TABLE event_completions_v4 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    event_type TEXT NOT NULL CHECK (event_type IN ('bill', 'income', 'one_time_income', 'one_time_expense', 'one_time_transfer')),
    event_id INTEGER NOT NULL,
    month TEXT NOT NULL,
    completed_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (event_type, event_id, month)
);
INSERT INTO event_completions_v4 (id, event_type, event_id, month, completed_at)
    SELECT id, event_type, event_id, month, completed_at FROM event_completions;
DROP TABLE event_completions;
ALTER TABLE event_completions_v4 RENAME TO event_completions;
CREATE INDEX idx_event_completions_month ON event_completions (month);
CREATE INDEX idx_event_completions_lookup ON event_completions (event_type, event_id, month);
)sql");
}

}  // namespace migrate
