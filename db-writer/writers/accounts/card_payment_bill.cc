/*
 * Keeps the payment fields stored on an account and the bill that pays it in step. account_payment
 * turns the stored type and mode into a payer and an optional bill amount, and
 * follow_account_fields inserts or updates the bill from that answer. A caller editing the fields
 * runs settle_payment_fields first and hands its answer to follow_account_fields afterwards;
 * settling after the edit would copy the bill's old values over it. Errors return at once, leaving
 * earlier writes of the same sequence for the caller's transaction to undo.
 */
#include "db-writer/writers/accounts/card_payment_bill.h"

#include <fmt/format.h>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/bill_schedule.h"

namespace db {

// Inserts without looking for an existing bill, so a caller searches first or a second call adds a
// second bill. A missing account ends in the no-rows error before anything is written.
WriteResult<std::int64_t> ensure_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id, double amount,
                                                   engine::Date today) {
  auto stmt = conn.prepare("SELECT name, cc_payment_account_id FROM accounts WHERE id = ?1");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({account_id}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  if (!*row) return std::unexpected(WriteError::sqlite(sqlite::no_rows_error()));
  auto name = stmt->get_text(0);
  if (!name) return std::unexpected(WriteError::sqlite(name.error()));
  auto pay_from = stmt->get_optional_int(1);
  if (!pay_from) return std::unexpected(WriteError::sqlite(pay_from.error()));

  // The account id fills three columns through ?5: the account paid to, the source and the parent.
  // With is_auto_generated at 0, the deletes of generated bills in this code leave the new bill
  // alone. An account named Visa gets the label "Visa payment", and a null payer is stored as
  // NULL.
  auto insert = conn.execute(
      "INSERT INTO bills (label, default_amount, frequency, start_month, pay_from_account_id, pay_to_account_id, "
      "is_auto_generated, auto_source_account_id, parent_account_id, is_active) "
      "VALUES (?1, ?2, 'monthly', ?3, ?4, ?5, 0, ?5, ?5, 1)",
      {fmt::format("{} payment", *name), amount, current_month_text(today), sqlite::optional_int(*pay_from),
       account_id});
  if (!insert) return std::unexpected(WriteError::sqlite(insert.error()));
  return conn.last_insert_rowid();
}

// Accepts a remaining live bill that pays to the account, whatever its parent, which is looser
// than the search in find_card_payment_bill. Generated bills go first, so one of them can't be
// picked as the survivor. A bill made here starts at amount 0, whatever the account's fields say.
WriteResult<std::int64_t> reset_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id,
                                                  engine::Date today) {
  auto del = conn.execute(
      "DELETE FROM bills WHERE auto_source_account_id = ?1 AND is_auto_generated = 1 AND sandbox_session_id IS NULL",
      {account_id});
  if (!del) return std::unexpected(WriteError::sqlite(del.error()));
  auto stmt = conn.prepare("SELECT id FROM bills WHERE pay_to_account_id = ?1 AND sandbox_session_id IS NULL LIMIT 1");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({account_id}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  if (*row) return from_sqlite(row_id(*stmt));
  return ensure_card_payment_bill(conn, account_id, 0.0, today);
}

}  // namespace db

namespace db {

WriteResult<std::optional<std::int64_t>> find_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id) {
  return from_sqlite(loader::find_payment_bill(conn, account_id));
}

WriteResult<std::string> account_type(sqlite::Connection& conn, std::int64_t account_id) {
  auto stmt = conn.prepare("SELECT type FROM accounts WHERE id = ?1");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({account_id}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  if (!*row) return std::unexpected(WriteError::sqlite(sqlite::no_rows_error()));
  return from_sqlite(stmt->get_text(0));
}

// A one-month change doesn't count, so a month holding only such a change answers false. A
// standing "resume" does count, because the kind isn't tested.
WriteResult<bool> has_standing_bill_change(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month) {
  auto v = conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND effective_month = ?2 "
      "AND sandbox_session_id IS NULL AND one_month = 0)",
      {bill_id, std::string(month)});
  if (!v) return std::unexpected(WriteError::sqlite(v.error()));
  return *v != 0;
}

WriteResult<std::optional<double>> statement_amount(sqlite::Connection& conn, std::int64_t bill_id,
                                                    std::string_view month) {
  // Descending order puts one_month = 1 ahead of 0. With a one-month 120 and a standing 80 in the
  // same month, the answer is 120. A "resume" is filtered out by its kind, and an amount standing
  // from an earlier month isn't looked up.
  auto stmt = conn.prepare(
      "SELECT value FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND effective_month = ?2 AND "
      "sandbox_session_id IS NULL AND kind = 'set' ORDER BY one_month DESC LIMIT 1");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({bill_id, std::string(month)}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  if (!*row) return std::optional<double>{};
  auto v = stmt->get_float(0);
  if (!v) return std::unexpected(WriteError::sqlite(v.error()));
  return std::optional<double>{*v};
}

// A payment bill whose payer is NULL answers none; the account's own field is not tried as a
// fallback.
WriteResult<std::optional<std::int64_t>> card_paying_account(sqlite::Connection& conn, std::int64_t account_id) {
  auto bill = find_card_payment_bill(conn, account_id);
  if (!bill) return std::unexpected(bill.error());
  auto stmt = *bill ? conn.prepare("SELECT pay_from_account_id FROM bills WHERE id = ?1")
                    : conn.prepare("SELECT cc_payment_account_id FROM accounts WHERE id = ?1");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  // The bound id has to match the statement chosen above: the bill's id when there is a bill, the
  // account's id otherwise.
  if (auto b = stmt->bind_all({bill->value_or(account_id)}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  if (!*row) return std::optional<std::int64_t>{};
  auto payer = stmt->get_optional_int(0);
  if (!payer) return std::unexpected(WriteError::sqlite(payer.error()));
  return *payer;
}

WriteResult<cards::PaymentBillSetup> setup_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id,
                                                             engine::Date today) {
  auto del = conn.execute(
      "DELETE FROM bills WHERE auto_source_account_id = ?1 AND is_auto_generated = 1 AND sandbox_session_id IS NULL",
      {account_id});
  if (!del) return std::unexpected(WriteError::sqlite(del.error()));
  cards::PaymentBillSetup setup;
  // The count has to be taken here, because SQLite's changes() covers only the latest write and
  // follow_account_fields may write again below.
  setup.dropped = conn.changes();
  auto found = find_card_payment_bill(conn, account_id);
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    // Made as the card's fields call for it, so that it pays what the card
    // says: a card always calls for one.
    if (auto made = follow_account_fields(conn, account_id, false, today); !made) {
      return std::unexpected(made.error());
    }
    // follow_account_fields returns no id, so the new bill is found by searching again. That also
    // covers the case where the fields call for no bill and nothing was made.
    found = find_card_payment_bill(conn, account_id);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(not_found(RowKind::Account, account_id));
    setup.made = true;
  }
  setup.bill_id = **found;
  // The setup's whole work is that the card gets paid: a payment bill the
  // user switched off is switched on again (the card is open, checked by
  // the caller).
  auto switched = conn.execute("UPDATE bills SET is_active = 1 WHERE id = ?1 AND is_active = 0", {setup.bill_id});
  if (!switched) return std::unexpected(WriteError::sqlite(switched.error()));
  // The update matches only a bill that was off, so a count above 0 means it was really switched.
  // A bill made in this call is reported as made and not also as switched on.
  setup.switched_on = !setup.made && conn.changes() > 0;
  auto label = conn.query_optional_text("SELECT label FROM bills WHERE id = ?1", {setup.bill_id});
  if (!label) return std::unexpected(WriteError::sqlite(label.error()));
  setup.label = label->value_or("");
  return setup;
}

// Gives three answers: no value when the order itself is absent, false for an empty order or one
// without the id, and true on the first match. Callers must test for the missing value before
// using the flag.
std::optional<bool> contains_id(const std::optional<std::vector<std::int64_t>>& order, std::int64_t account_id) {
  if (!order) return std::nullopt;
  for (auto id : *order) {
    if (id == account_id) return true;
  }
  return false;
}

}  // namespace db

namespace db {

// Months are compared as text, which sorts by date because they are written year first, as in
// 2026-06-01. Take a standing 80 from March and a reset from June: June and later rows go, the
// March row stays, and a change at June is needed to stop the 80 carrying on.
WriteResult<void> reset_bill_changes_from(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month) {
  auto del = conn.execute(
      "DELETE FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND effective_month >= ?2 AND "
      "sandbox_session_id IS NULL",
      {bill_id, std::string(month)});
  if (!del) return std::unexpected(WriteError::sqlite(del.error()));
  // Has to be looked up after the delete, so that it finds what would carry on from earlier months
  // and not a row that was just removed. If nothing stands, or a "resume" already does, the bill's
  // own amount applies and no row is written.
  auto standing = standing_bill_change(conn, bill_id, month);
  if (!standing) return std::unexpected(standing.error());
  if (!*standing || (*standing)->is_resume) return {};
  return upsert_bill_change(conn, bill_id, ChangeSource::System, month, std::nullopt, std::nullopt, false);
}

}  // namespace db

namespace db {

WriteResult<nlohmann::json> payment_fields(sqlite::Connection& conn, std::int64_t account_id) {
  using loader::ColumnRead;
  auto row = read_first_row(conn,
                            "SELECT type, is_active, cc_payment_type, loc_payment_type, cc_fixed_amount, "
                            "cc_monthly_payment, cc_payment_account_id FROM accounts WHERE id = ?1",
                            {account_id},
                            {{"type", ColumnRead::Text},
                             {"is_active", ColumnRead::Int},
                             {"cc_payment_type", ColumnRead::OptionalText},
                             {"loc_payment_type", ColumnRead::OptionalText},
                             {"cc_fixed_amount", ColumnRead::OptionalNumber},
                             {"cc_monthly_payment", ColumnRead::OptionalNumber},
                             {"cc_payment_account_id", ColumnRead::OptionalInt}});
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(not_found(RowKind::Account, account_id));
  return std::move(**row);
}

namespace {

// An account row that pays a fixed amount, as a condition on its columns.
constexpr std::string_view kPaysFixed =
    "((type = 'credit_card' AND cc_payment_type = 'fixed') OR (type = 'line_of_credit' AND loc_payment_type = "
    "'fixed'))";

// The account's payment fields and what they call for of its bill.
struct AccountPayment {
  bool open = true;
  std::optional<std::int64_t> pay_from;
  // Zero and none differ: 0 still calls for a bill, as for a card paid in full, while none means
  // that no bill should be paying.
  std::optional<double> bill_amount;  // none: no payment bill
};

WriteResult<AccountPayment> account_payment(sqlite::Connection& conn, std::int64_t account_id) {
  auto row = payment_fields(conn, account_id);
  if (!row) return std::unexpected(row.error());
  // Lookups on a const JSON object don't add missing keys, so a column read below must also be in
  // the list payment_fields selects.
  const nlohmann::json& r = *row;
  auto amount = [&](const char* key) { return r[key].is_number() ? r[key].get<double>() : 0.0; };
  AccountPayment out;
  out.open = r["is_active"] != 0;
  if (r["cc_payment_account_id"].is_number()) out.pay_from = r["cc_payment_account_id"].get<std::int64_t>();
  // A card always gets an amount, so an unset or unknown mode falls through to 0. A credit line
  // gets one only for its two named modes and otherwise stays at none. For example, a card on
  // "fixed" with 90 stored gives 90, and the same card on "full" gives 0.
  if (r["type"] == "credit_card") {
    const auto& mode = r["cc_payment_type"];
    out.bill_amount = mode == "fixed"     ? amount("cc_fixed_amount")
                      : mode == "minimum" ? amount("cc_monthly_payment")
                                          : 0.0;
  } else if (r["type"] == "line_of_credit") {
    const auto& mode = r["loc_payment_type"];
    if (mode == "interest_only") out.bill_amount = 0.0;
    if (mode == "fixed") out.bill_amount = amount("cc_fixed_amount");
  }
  return out;
}

}  // namespace

WriteResult<bool> settle_payment_fields(sqlite::Connection& conn, std::int64_t account_id) {
  auto found = find_card_payment_bill(conn, account_id);
  if (!found) return std::unexpected(found.error());
  if (*found) {
    // The fixed amount is the bill's only while the account pays a fixed
    // amount: any other payment the account works out itself.
    const std::string sql = fmt::format(
        "UPDATE accounts SET cc_payment_account_id = (SELECT pay_from_account_id FROM bills WHERE id = ?2), "
        "cc_fixed_amount = CASE WHEN {0} THEN (SELECT default_amount FROM bills WHERE id = ?2) ELSE cc_fixed_amount "
        "END WHERE id = ?1 AND (cc_payment_account_id IS NOT (SELECT pay_from_account_id FROM bills WHERE id = ?2) OR "
        "({0} AND cc_fixed_amount IS NOT (SELECT default_amount FROM bills WHERE id = ?2)))",
        kPaysFixed);
    auto settled = from_sqlite(conn.execute(sql, {account_id, **found}));
    if (!settled) return std::unexpected(settled.error());
  }
  // Whether an amount is called for depends on type and mode alone, which the update above doesn't
  // touch. The answer therefore describes the account as it was before the caller's edit.
  auto payment = account_payment(conn, account_id);
  if (!payment) return std::unexpected(payment.error());
  return payment->bill_amount.has_value();
}

WriteResult<void> follow_account_fields(sqlite::Connection& conn, std::int64_t account_id, bool was_paid_by_bill,
                                        engine::Date today) {
  auto payment = account_payment(conn, account_id);
  if (!payment) return std::unexpected(payment.error());
  auto found = find_card_payment_bill(conn, account_id);
  if (!found) return std::unexpected(found.error());
  const std::int64_t open = payment->open ? 1 : 0;
  if (!*found) {
    if (!payment->bill_amount) return {};
    auto made = ensure_card_payment_bill(conn, account_id, *payment->bill_amount, today);
    if (!made) return std::unexpected(made.error());
    // A new bill takes its active flag from the account, so one made for a closed account is
    // switched off straight away.
    return from_sqlite(
        conn.execute("UPDATE bills SET is_active = ?1 WHERE id = ?2 AND is_active <> ?1", {open, *made}));
  }
  const std::int64_t bill = **found;
  const sqlite::Value pay_from = sqlite::optional_int(payment->pay_from);
  // Unchanged rows are left alone, so their stamps keep telling when they
  // last changed.
  if (payment->bill_amount) {
    // The active flag is touched only when the account moves from not being paid by a bill to
    // being paid by one. Going from "full" to "fixed" passes true for was_paid_by_bill, so a bill
    // that was switched off stays off. On the change the flag follows whether the account is open.
    const std::int64_t switched_on = was_paid_by_bill ? 0 : 1;
    return from_sqlite(conn.execute(
        "UPDATE bills SET pay_from_account_id = ?1, default_amount = ?2, is_active = CASE WHEN ?3 THEN ?4 ELSE "
        "is_active END WHERE id = ?5 AND (pay_from_account_id IS NOT ?1 OR default_amount IS NOT ?2 OR (?3 AND "
        "is_active IS NOT ?4))",
        {pay_from, *payment->bill_amount, switched_on, open, bill}));
  }
  // With no amount called for, default_amount keeps its old value. The payer is still copied, and
  // the bill goes off only if the account was paid by it before.
  const std::int64_t switched_off = was_paid_by_bill ? 1 : 0;
  return from_sqlite(conn.execute(
      "UPDATE bills SET pay_from_account_id = ?1, is_active = CASE WHEN ?2 THEN 0 ELSE is_active END WHERE id = ?3 "
      "AND (pay_from_account_id IS NOT ?1 OR (?2 AND is_active <> 0))",
      {pay_from, switched_off, bill}));
}

WriteResult<void> switch_payment_bill_to_fields(sqlite::Connection& conn, std::int64_t account_id, engine::Date today) {
  auto payment = account_payment(conn, account_id);
  if (!payment) return std::unexpected(payment.error());
  // Told that the account was paid the other way, the bill is switched.
  return follow_account_fields(conn, account_id, !payment->bill_amount.has_value(), today);
}

WriteResult<bool> pays_fixed_amount(sqlite::Connection& conn, std::int64_t account_id) {
  // EXISTS yields 0 when no row matches, so an unknown id answers false and not an error.
  auto n = query_count(conn, fmt::format("SELECT EXISTS(SELECT 1 FROM accounts WHERE id = ?1 AND {})", kPaysFixed),
                       {account_id});
  if (!n) return std::unexpected(n.error());
  return *n != 0;
}

WriteResult<void> check_fixed_payment(std::string_view key, std::optional<double> sent, std::optional<double> stored) {
  if (auto ok = check_amount_not_negative({sent}); !ok) return ok;
  if (auto ok = check_amount_size({sent}); !ok) return ok;
  // A sent amount decides alone: sending 0 is refused even when 90 is stored. The stored amount
  // counts only when nothing was sent, and a stored 0 is treated like a missing one.
  if (sent) {
    if (*sent > 0) return {};
    return std::unexpected(WriteError::invalid(fmt::format("{} must be above 0", key)));
  }
  if (stored && *stored > 0) return {};
  return std::unexpected(WriteError::required(key));
}

}  // namespace db
