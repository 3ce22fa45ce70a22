// The payment bill of a credit card or line of credit, and the small reads
// and resets of its amount changes that the card commands and the payoff
// plan build on. Nothing here opens a transaction or checks an account's
// type: the callers do both. (Creating the bill, `ensure_card_payment_bill`,
// and the upgrade's `reset_card_payment_bill` are declared in helpers.h.)
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db-writer/write_error.h"
#include "db-writer/writers/accounts/cards.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace db {

// The account's payment bill (`loader::find_payment_bill`, the bill the
// projection lets follow the balance). Works on a read-only connection too.
WriteResult<std::optional<std::int64_t>> find_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id);

// The account that pays a card or credit line, as the forecast finds it: the
// payer of its payment bill when it has one (the bill is what the forecast
// charges), else the account's own `cc_payment_account_id`; none when neither
// names one. A file written before the two were kept together may hold them
// apart, and the bill then tells.
WriteResult<std::optional<std::int64_t>> card_paying_account(sqlite::Connection& conn, std::int64_t account_id);

// The account's `type`; a missing account is the database's no-rows error.
WriteResult<std::string> account_type(sqlite::Connection& conn, std::int64_t account_id);

// Whether the bill has a live standing change (any kind, any source) dated
// exactly `month`.
WriteResult<bool> has_standing_bill_change(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month);

// The "set" amount of the bill exactly at `month`, the one-month change
// before the standing one; none when neither exists. Works read-only.
WriteResult<std::optional<double>> statement_amount(sqlite::Connection& conn, std::int64_t bill_id,
                                                    std::string_view month);

// Removes every live change of the bill from `month` on, whatever its kind
// and source; when a standing "set" from before the month would then carry
// on, writes a standing "resume" (source "system") at the month so the
// bill's own amount applies again.
WriteResult<void> reset_bill_changes_from(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month);

// The payment bill of a card paid in full by autopay: drops the card's
// generated live bills, then answers its card payment bill, creating the one
// its fields call for (`follow_account_fields`) when it has none (starting in
// the month of `today`), switching on the one there when it is off, and
// what it wrote. A bill that only pays
// to the card (a one-off extra payment, say) is not taken for it.
WriteResult<cards::PaymentBillSetup> setup_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id,
                                                             engine::Date today);

// ---- What follows from an account's fields ----
//
// A card's paying account and payment amount are stored on the account and
// on its payment bill; the projection reads the bill. So that the two never
// differ, the bill is only ever written from the account: a door that changes
// an account's payment fields, or a card payment bill's paying account or
// amount, calls `settle_payment_fields` before its write and
// `follow_account_fields` after it, inside its transaction.
//
// What the fields call for: a credit card is paid by its bill, of the fixed
// amount ("fixed"), the monthly payment ("minimum") or 0 ("full"); a credit
// line paid "interest_only" by a bill of 0, one paid "fixed" by a bill of the
// fixed amount; any other account, and a credit line with no payment type, by
// none. A missing amount is 0.

// Copies the payment bill's paying account, and for an account paying a
// fixed amount the bill's amount, onto the account where they differ: the
// bill is what the projection pays, and files written before the two were
// kept together may hold another value on the account. Answers whether the
// account's fields call for a payment bill.
WriteResult<bool> settle_payment_fields(sqlite::Connection& conn, std::int64_t account_id);

// The fields a card's or credit line's payment follows, as stored (type,
// is_active, the payment types, the fixed and minimum amounts, the paying
// account): the bill is made from them, and an edit that leaves them as they
// were changes no bill. An account that does not exist is "not found".
WriteResult<nlohmann::json> payment_fields(sqlite::Connection& conn, std::int64_t account_id);

// Makes the payment bill the stored fields call for when the account has
// none (from the month of `today`), gives an existing one the account's
// paying account and the amount called for, switches it on when the fields
// call for a bill and did not before (`was_paid_by_bill`, the answer of
// `settle_payment_fields`), and off in the
// opposite case. A bill the user switched off stays off while the fields keep
// calling for it. The label is left alone. A missing account is "account {}
// not found".
WriteResult<void> follow_account_fields(sqlite::Connection& conn, std::int64_t account_id, bool was_paid_by_bill,
                                        engine::Date today);

// Follows the account's fields with the payment bill switched the way they
// call for it: on (made when missing) when they call for one, off when they
// do not. A change of payment mode and a reopening run it: either says how
// the account is paid from now on, so a bill switched off or made while the
// account was closed is switched on again.
WriteResult<void> switch_payment_bill_to_fields(sqlite::Connection& conn, std::int64_t account_id, engine::Date today);

// A card or credit line paid a fixed amount needs an amount above 0: the one
// sent, else the one the account keeps. Without one it would be paid nothing
// and its debt grow every month. Invalid "{key} must be above 0" for a sent
// amount of 0 or less (a negative one is refused as such first, and one past
// the amount limit as too large), "{key} required" when neither is there.
WriteResult<void> check_fixed_payment(std::string_view key, std::optional<double> sent, std::optional<double> stored);

// Whether the account pays a fixed amount (a card or credit line on
// "fixed"); a missing account does not.
WriteResult<bool> pays_fixed_amount(sqlite::Connection& conn, std::int64_t account_id);

// Whether a stored attack order, as read by strategy::parse_attack_order,
// holds the id; an order that could not be read passes its error on.
std::optional<bool> contains_id(const std::optional<std::vector<std::int64_t>>& order, std::int64_t account_id);

}  // namespace db
