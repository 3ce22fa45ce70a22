// Small helpers shared by the plan writers and the upgrade steps: month texts
// of request fields, statement helpers and the end of a write transaction.
// (The current month's text and the month rule of request fields are
// declared in db_writer.h.) The writers never read a clock: "today", the
// caller's local date, comes in as an argument.
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db-writer/db_writer.h"
#include "db-writer/records.h"
#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace db {

// A plan item's money amount is never below 0: its kind already says which
// way the money goes (a bill, a card or credit-line payment, a schedule
// entry, a one-month or seasonal amount, income, a completion), and a minus
// sign would silently turn it around. Every writer that stores such an
// amount calls this. The refusal is Invalid "amount must be non-negative",
// one sentence for every kind, which the page matches word for word. Amounts
// not given pass.
WriteResult<void> check_amount_not_negative(std::initializer_list<std::optional<double>> amounts);

// `check_references`, the check that a record an item names exists, is
// declared in records.h.

// Every account an item moves money through (a payer, a payee, a deposit
// account, the account a card is paid from, the default account) must exist
// (`check_references`) and be open: the projection leaves closed accounts
// out, so only the other side of the money would move, or the money would
// vanish. Runs inside the caller's transaction. The refusal is Invalid
// "account {} not found" or "account {} is closed" with the first such id.
// Ids not given pass.
WriteResult<void> check_accounts_open(sqlite::Connection& conn,
                                      std::initializer_list<std::optional<std::int64_t>> account_ids);

// Who pays a bill, and whether a credit line may. The default account and
// the account that pays a card or credit line pay bills, a card's payment
// bill among them: a card or a credit line there would leave two debts paying
// each other, or one paying itself. A bill's own payer may be a credit line,
// which the forecast charges as a draw on the line, but never a card, which
// the forecast would quietly put the default account in place of.
struct BillPayer {
  std::string_view who;
  bool line_may_pay = false;
};
inline constexpr BillPayer kDefaultAccountWho{"The default account"};
// Every door that writes a card's or credit line's paying account: the
// account's own field and its payment bill's payer.
inline constexpr BillPayer kCardPayerWho{"The account that pays a card or credit line"};
// Every door that writes the payer of a bill other than a card's or credit
// line's payment bill, live or what-if.
inline constexpr BillPayer kBillPayerWho{"The account a bill is paid from", true};

// The refusal is Invalid "{who} must be an account bills are paid from, not a
// credit card or a credit line." ("... not a credit card." where a line may
// pay). An id not given, or naming no account, passes (`check_accounts_open`
// reports that).
WriteResult<void> check_pays_bills(sqlite::Connection& conn, const BillPayer& payer,
                                   std::optional<std::int64_t> account_id);

// A label or name the user gives an item must say something: one that is
// empty after trimming white space would show the item as a blank row
// everywhere. The refusal is Invalid "{field} required", the writer's own
// sentence for a missing one. No text given passes (an update keeps its
// label).
WriteResult<void> check_label(std::optional<std::string_view> text, std::string_view field = "label");

// A yearly rate stored as a fraction (0.2 is 20 %): an interest rate, a loan
// rate, a yearly raise. From -1 (all of it gone) to 10 (1,000 % a year) it
// is something a household could meet; past that the compounded figures of
// a long plan stop being finite numbers and every balance reads null. A
// value that is not a number does not fit.
inline constexpr double kLowestYearlyRate = -1.0;
inline constexpr double kHighestYearlyRate = 10.0;
bool rate_fits(double rate);

// A given rate that does not fit is Invalid "{field} must be between -100%
// and 1000% a year". No rate given passes.
WriteResult<void> check_yearly_rate(std::string_view field, std::optional<double> rate);

// A change of a bill's amount (one month's, a standing one from a month on,
// a seasonal bill's usual amount, an entry moved to another month) and of an
// income stream's (new or moved) is made from the current month on, at the
// preview and at its save alike: a month (a text parse_month answered)
// before the month of `today` is Invalid "past months can't be changed".
WriteResult<void> check_month_not_past(std::string_view month, engine::Date today);
// That refusal, about `field` (the month sent, "YYYY-MM-01", and the earliest
// month taken as figures), for a door that finds the month past by itself.
WriteError month_past_refusal(std::string_view month, engine::Date today, std::string_view field = "effective_month");

// An interest rate as a caller sends it (an account's, a loan's): 1 or more
// is a percentage (5 is 5 % a year, 24.99 is 24.99 %, 150 is 150 %), below 1
// a fraction kept as sent (0.2499, and -0.5 for -50 %). The answer is the
// fraction every reader of the plan takes, a percentage divided by 100 and
// rounded to 8 decimal places (ties to even), so 24.99 stores 0.2499 and not
// 0.24989999999999998. A rate from 1 % up is thereby never read as 100 % or
// more; the page sends a rate of 100 % or more as its percentage. Stored
// files and the page rely on this reading. The writers read every interest
// rate through it first, then check the fraction with check_yearly_rate. A
// yearly raise (escalation_rate) is a fraction as sent, not read this way.
double interest_rate_fraction(double sent);
std::optional<double> interest_rate_fraction(std::optional<double> sent);
Clearable<double> interest_rate_fraction(const Clearable<double>& sent);

// The largest amount of money, either way, that a plan stores. No household
// comes near it, and sums of such amounts over a century of months, with
// interest and raises, stay finite: one amount near the largest double made
// net worth and every total of every month null.
inline constexpr double kLargestAmount = 1e12;

// Whether `amount` is a finite number no further from 0 than kLargestAmount.
bool amount_fits(double amount);

// Every given amount must fit; the refusal is Invalid "amount is too large",
// one sentence for every money field (a value that is not finite included),
// which the page matches word for word. No amount given passes.
WriteResult<void> check_amount_size(std::initializer_list<std::optional<double>> amounts);

// An account type in the words of the sentences that name one: "credit
// card", "credit line", "checking"; any other stored type with its
// underscores read as spaces.
std::string account_type_words(std::string_view type);

// "March 2025" for "2025-03-01", in English whatever the machine's locale,
// for the sentences that name a month; the text itself when it is no date.
std::string month_label(std::string_view month);

// The month after a stored month text. Never fails and never reads past the
// end of a short or malformed text (a part that is not a number counts as
// year 0 or month 1).
std::string next_month_text(std::string_view month);

// {"month": "YYYY-MM-DD", "amount": x or null} of one bill in one projected
// month, or nothing when the bill has no amount there. `bills_applied` is any
// map from bill id to the amount charged.
template <typename Map>
std::optional<nlohmann::json> month_amount_row(std::int64_t bill_id, engine::Date month, const Map& bills_applied) {
  auto it = bills_applied.find(bill_id);
  if (it == bills_applied.end()) return std::nullopt;
  nlohmann::json row = nlohmann::json::object();
  row["month"] = engine::date_text(month);
  double amount = static_cast<double>(it->second);
  row["amount"] = std::isfinite(amount) ? nlohmann::json(amount) : nlohmann::json(nullptr);
  return row;
}

// Binds two texts to ?1 and ?2, steps once and reads column 0 as a boolean.
// The statement is reset afterwards and stays the caller's.
sqlite::Result<bool> query_bool(sqlite::Statement& stmt, std::string_view a, std::string_view b);
sqlite::Result<sqlite::Statement> prepare_statement(sqlite::Connection& conn, std::string_view sql);
// Column 0 of the current row as an id.
sqlite::Result<std::int64_t> row_id(const sqlite::Statement& row);

// Begins the transaction of a change (or of a preview, which rolls back):
// "BEGIN IMMEDIATE", which waits out the busy timeout while another writer
// holds the file. A deferred transaction that reads before it writes (an
// existence check, then the row) cannot later take the write lock while
// another writer holds it, and SQLite refuses that at once instead of
// waiting, so a second window or tool would see "database is locked".
WriteResult<void> begin_tx(sqlite::Connection& conn);
// Runs one statement that takes no parameters and answers how many rows it
// changed.
WriteResult<std::int64_t> execute_no_params(sqlite::Connection& conn, std::string_view sql);
// Steps a prepared statement without parameters once and answers column 0 of
// its first row as text: no row, a value that is not text or a statement that
// wants parameters is the database layer's own error. The statement is reset.
WriteResult<std::string> query_text_value(sqlite::Statement& stmt);
// Binds `params` to ?1, ?2, ..., steps once and answers column 0 as an
// integer: the reader of COUNT(*) and EXISTS(...) queries.
WriteResult<std::int64_t> query_count(sqlite::Connection& conn, std::string_view sql,
                                      const std::vector<sqlite::Value>& params);

// "COMMIT", then a rollback if the connection is still inside a transaction
// (a failed COMMIT can leave it open).
WriteResult<void> commit_tx(sqlite::Connection& conn);
// "ROLLBACK" when a transaction is open; its own failure is ignored because
// the caller is already returning an error of its own.
void rollback_if_open(sqlite::Connection& conn);

// Creates the live "{name} payment" bill of a card or credit line, starting
// in the month of `today`, inside the caller's transaction; answers the new
// bill's id.
WriteResult<std::int64_t> ensure_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id, double amount,
                                                   engine::Date today);
// Removes the account's generated live bills and answers a live bill that
// pays into the account, creating a payment bill of 0 when none is left.
WriteResult<std::int64_t> reset_card_payment_bill(sqlite::Connection& conn, std::int64_t account_id,
                                                  engine::Date today);

}  // namespace db
