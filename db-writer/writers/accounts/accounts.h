// Accounts: the record the account and card commands answer, the one balance
// rule applied before a balance is stored, the card's days, and creating and
// changing an account with its payment bill.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db-writer/clearable.h"
#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace accounts {

// The account row as the twenty-key record {id, name, type, current_balance,
// ...}, one key per column. Money columns come out as numbers (an integer
// stored in a REAL column included) or null when not finite; flags stay 0/1.
// Opens no transaction, so callers read it before their COMMIT. Any failure
// of the read is Invalid "account {} not found".
db::WriteResult<nlohmann::json> get_account(sqlite::Connection& conn, std::int64_t account_id);

// A card's balance is what is owed, so a credit card cannot hold a balance
// below zero: Invalid "Merivane can't show a credit on a card yet. Please
// enter 0.". Every other type passes, lines of credit included, and so does
// a balance that is not a number.
db::WriteResult<void> check_card_balance(std::string_view account_type, double balance);

// A card's closing and payment days are days of a month, 1 to 31. A given
// day outside them is Invalid "cc_closing_day must be 1-31, got {}" / "cc_payment_day must be
// 1-31, got {}", the closing day first.
db::WriteResult<void> check_card_days(std::optional<std::int64_t> closing_day, std::optional<std::int64_t> payment_day);

// The fields of an account as a create or a change sends them. An absent
// field keeps its column on a change and takes its default on a create. The
// Clearable fields are the account's optional ones: a change may also clear
// them (an empty inner value stores NULL, which is their default on a
// create).
struct AccountFields {
  std::optional<std::string> name;
  std::optional<std::string> type;
  std::optional<double> current_balance;
  db::Clearable<double> credit_limit;
  db::Clearable<double> interest_rate;
  db::Clearable<double> cc_monthly_payment;
  std::optional<std::int64_t> is_active;
  std::optional<std::int64_t> sort_order;
  db::Clearable<std::string> notes;
  db::Clearable<std::int64_t> cc_closing_day;
  db::Clearable<std::int64_t> cc_payment_day;
  db::Clearable<std::int64_t> cc_payment_account_id;
  std::optional<std::int64_t> cc_is_autopay;
  std::optional<std::string> cc_payment_type;
  db::Clearable<double> cc_fixed_amount;
  db::Clearable<std::string> loc_payment_type;
};

// Creates the account and answers its record. The type (default
// "checking"), the card payment type (default "full") and a credit line's
// payment type must be ones the table allows: Invalid "type must be one of
// [...]", "cc_payment_type must be one of [...]" and "loc_payment_type must be
// one of [...]"; then the balance rule. The rate is read by
// `db::interest_rate_fraction` (24.99 and 0.2499 both store 0.2499, 150
// stores 1.5) and must then lie between -100 % and 1,000 % a year. The payment bill the fields call for follows
// (`db::follow_account_fields`), from this month on. The money fields must
// fit the amount limit, the payments and the credit limit be 0 or more, the
// paying account be open and the card's days be days of a month; a fixed
// amount for a payment the card or line works out itself is refused
// (bills::kWorkedOutFromCard, bills::kWorkedOutFromLine), and a card or line
// paid "fixed" needs a cc_fixed_amount above 0 (`db::check_fixed_payment`).
// The caller checks that the name is given and not blank. The bill starts in
// the month of `today`.
db::WriteResult<nlohmann::json> create_account(sqlite::Connection& conn, const AccountFields& fields,
                                               engine::Date today);

// Changes the given fields of an account, clears the cleared ones, and
// answers its record. The type cannot change (Invalid, naming both types); a
// new balance passes the balance rule, then the checks of a create (the rate
// is read the same way; a payment type or fixed amount the account already
// has may be sent back unchanged; a fixed payment needs an amount above 0
// when the edit changes the mode or the amount). A change of the payment
// type is the payment mode's routine (`cards::follow_mode_change`, refused
// with a sentence naming cc_set_mode while it would remove scheduled
// payments). Otherwise, when the edit changed a payment field, the payment
// bill follows the fields as on a create: made, given the paying account and
// amount, switched off or on (from the month of `today`); an edit that
// changes none of them changes no bill. A missing account is "account {} not
// found".
db::WriteResult<nlohmann::json> update_account(sqlite::Connection& conn, std::int64_t account_id,
                                               const AccountFields& fields, engine::Date today);

// A new balance as the form sends it: the posted balance and what is still
// pending, or the current balance itself. One of the two balances is given.
struct BalanceInput {
  std::optional<double> posted_balance;
  std::optional<double> pending_amount;
  std::optional<double> current_balance;
};

// Stores the new balance (posted plus pending when posted is given), dated
// `today`, and adds it to the balance history; answers the account's record.
// The balance rule comes first, then every given amount and the sum must
// fit the amount limit.
db::WriteResult<nlohmann::json> update_balance(sqlite::Connection& conn, std::int64_t account_id,
                                               const BalanceInput& input, engine::Date today);

}  // namespace accounts
