// What the card commands change on a credit card or line of credit: the
// payment bill of a card paid in full by autopay, a bill's lock, the
// statement window of a pay-in-full card and the payment mode. Each runs in
// a transaction of its own; the refusals reach the user word for word
// (behind "invalid: "). "This month" is the month of the `today` each is
// given.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace cards {

// What setting up a card's payment bill wrote: the bill paying the card and
// its label, whether it was made now (else it was there already), whether
// the one already there was switched off and is switched on now, and how
// many of the card's generated bills were dropped.
struct PaymentBillSetup {
  std::int64_t bill_id = 0;
  std::string label;
  bool made = false;
  bool switched_on = false;
  int dropped = 0;
};

// The payment bill of a credit card paid in full by autopay, found or made
// (see `db::setup_card_payment_bill`); answers what was written. Refused unless the
// account is a credit card ("Account is not a credit card") with autopay on
// ("autopay is not on for this card") and a paying account ("choose the
// account that pays this card first"); a missing account is "account {}
// not found".
db::WriteResult<PaymentBillSetup> set_up_autopay_bill(sqlite::Connection& conn, std::int64_t account_id,
                                                      engine::Date today);

// Turns the live bill's lock over and answers whether it is now locked (a
// what-if bill is refused by `db::check_item_in_plan`).
db::WriteResult<bool> toggle_bill_lock(sqlite::Connection& conn, std::int64_t bill_id);

// The statement amounts of this month and the next of a pay-in-full card.
struct StatementWindow {
  bool paid_this_month = false;
  std::optional<double> m1_amount;  // this month's; ignored once paid
  std::optional<double> m2_amount;  // next month's
};

// Stores the window as one-month "statement" amounts of the card's payment
// bill, ending what an earlier window set, and marks this month's payment
// done or not. Answers {account_id, bill_id, completed, entries}: each month
// given an amount, and each month where a standing amount was ended, with
// `amount` null. Refused for a negative amount or one past the amount limit,
// for any account but a credit card paid "full", and for a card without its
// payment bill.
db::WriteResult<nlohmann::json> set_statement_window(sqlite::Connection& conn, std::int64_t account_id,
                                                     const StatementWindow& window, engine::Date today);

// {bill_id, m1_amount, m2_amount, paid_this_month} of the card's window; all
// null and false for a card without a payment bill. Works read-only. An
// account that is not there is Invalid "account {} not found".
db::WriteResult<nlohmann::json> get_statement_window(sqlite::Connection& conn, std::int64_t account_id,
                                                     engine::Date today);

// How a payment mode change is asked for.
struct PaymentMode {
  std::string mode;  // "minimum", "fixed" or "full" for a card; "fixed" or "interest_only" for a line
  std::optional<double> fixed_amount;
  bool confirm_wipe_schedule = false;
};

// The doors through which a payment mode changes: the payment mode command
// and an account edit. They differ only in how an unconfirmed removal of
// scheduled changes is refused.
enum class ModeDoor { ModeCommand, AccountEdit };

// What a change of a card's or credit line's payment mode brings, the same
// at every door, run inside the door's transaction once the new mode is
// stored: the payment bill's changes from this month on go (while any of
// them is not a "resume", only when `confirmed`; else Invalid
// "confirm_required: {n} scheduled payment change(s) will be removed by this
// mode switch" from the mode command, or a sentence naming the mode command
// from an account edit), a stored payoff plan that pays the account is
// dropped with every change it wrote (`strategy::drop_plan`), and the payment
// bill follows the account's fields, switched on when they call for one
// (`db::switch_payment_bill_to_fields`).
db::WriteResult<void> follow_mode_change(sqlite::Connection& conn, std::int64_t account_id, ModeDoor door,
                                         bool confirmed, engine::Date today);

// Sets the payment mode of a card or credit line and answers its account
// record. A closed account is refused ("account {} is closed"). The change
// then runs `follow_mode_change`, confirmed by `confirm_wipe_schedule`.
// "fixed" needs an amount above 0, sent (within the
// amount limit) or already kept by the account: else Invalid "fixed_amount
// must be above 0" or "fixed_amount required". A sent amount is stored on the
// account.
db::WriteResult<nlohmann::json> set_payment_mode(sqlite::Connection& conn, std::int64_t account_id,
                                                 const PaymentMode& request, engine::Date today);

}  // namespace cards
