/*
 * Creates and resets the monthly bill that pays into an account. A reset first deletes the
 * account's generated live bills, then returns the id of a remaining live bill that pays into it,
 * and only when there is none inserts a new one with amount 0. Neither function opens a
 * transaction, so the delete and the insert stand or fall together only inside one held by the
 * caller.
 */
#include <fmt/format.h>

#include "db-writer/helpers.h"

namespace db {

// Each successful call adds a row; the search for an existing bill is in reset_card_payment_bill.
WriteResult<std::int64_t> ensure_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id, double amount) {
  auto stmt = conn.prepare("SELECT name, cc_payment_account_id FROM accounts WHERE id = ?1");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({account_id}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  // An unknown account id is an error, not an empty result.
  if (!*row) return std::unexpected(WriteError::sqlite(sqlite::no_rows_error()));
  auto name = stmt->get_text(0);
  if (!name) return std::unexpected(WriteError::sqlite(name.error()));
  auto pay_from = stmt->get_optional_int(1);
  if (!pay_from) return std::unexpected(WriteError::sqlite(pay_from.error()));

  // An account named "Travel" gets the bill "Travel payment". With is_auto_generated at 0, a later
  // reset does not delete this row but finds it through pay_to_account_id.
  auto insert = conn.execute(
      "INSERT INTO bills (label, default_amount, frequency, start_month, pay_from_account_id, pay_to_account_id, "
      "is_auto_generated, auto_source_account_id, parent_account_id, is_active) "
      "VALUES (?1, ?2, 'monthly', ?3, ?4, ?5, 0, ?5, ?5, 1)",
      {fmt::format("{} payment", *name), amount, current_month_text(), sqlite::optional_int(*pay_from), account_id});
  if (!insert) return std::unexpected(WriteError::sqlite(insert.error()));
  // Must directly follow the insert, as another insert on this connection would change the id.
  return conn.last_insert_rowid();
}

WriteResult<std::int64_t> reset_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id) {
  auto del = conn.execute(
      "DELETE FROM bills WHERE auto_source_account_id = ?1 AND is_auto_generated = 1 AND sandbox_session_id IS NULL",
      {account_id});
  if (!del) return std::unexpected(WriteError::sqlite(del.error()));
  // is_active is not tested, so an inactive bill also prevents a new one.
  auto stmt = conn.prepare("SELECT id FROM bills WHERE pay_to_account_id = ?1 AND sandbox_session_id IS NULL LIMIT 1");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({account_id}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  if (*row) return from_sqlite(row_id(*stmt));
  return ensure_card_payment_bill(conn, account_id, 0.0);
}

}  // namespace db
