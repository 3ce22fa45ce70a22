// Bills of the plan: create, change, read back and delete a bill, check its
// schedule, record spending against it, and keep its seasonal amounts.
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

namespace bills {

// The fields of a new bill, in the order of the INSERT's columns. Months in
// any form `parse_month` takes; the frequency and anchor are checked by the
// writer.
// The refusals of a new amount on a bill whose payment follows its card's
// or credit line's balance.
inline constexpr std::string_view kWorkedOutFromCard =
    "This payment is worked out from the card's balance. Change the card's payment instead.";
inline constexpr std::string_view kWorkedOutFromLine =
    "This payment is worked out from the credit line's balance. Change the credit line's payment instead.";
// The one of the two that fits an account of `account_type`.
inline std::string_view worked_out_text(std::string_view account_type) {
  return account_type == "line_of_credit" ? kWorkedOutFromLine : kWorkedOutFromCard;
}

struct NewBill {
  std::string label;
  std::optional<std::string> category;
  double default_amount = 0;
  std::string frequency = "monthly";
  std::string start_month;
  std::optional<std::string> end_month;
  std::int64_t is_seasonal = 0;
  std::optional<std::int64_t> pay_from_account_id;
  std::optional<std::int64_t> pay_to_account_id;
  std::int64_t is_active = 1;
  std::int64_t sort_order = 0;
  std::int64_t loan_is_amortized = 0;
  std::optional<double> loan_original_principal;
  std::optional<double> loan_annual_rate;
  std::optional<std::int64_t> loan_term_months;
  std::optional<std::string> loan_origination_date;
  std::optional<double> escalation_rate;
  std::int64_t is_envelope = 0;  // any value but 0 is an envelope
  std::optional<std::string> notes;
  std::optional<std::int64_t> raise_month;  // none: the start month's month of the year
  std::optional<std::string> pay_anchor_date;
  std::optional<std::int64_t> sandbox_session_id;  // none: the live plan
};

// The fields of an update; an absent one keeps its column. The Clearable
// fields, the bill's optional ones, can be set back to NULL.
struct BillPatch {
  std::optional<std::string> label;
  db::Clearable<std::string> category;
  std::optional<double> default_amount;
  std::optional<std::string> frequency;
  std::optional<std::string> start_month;
  db::Clearable<std::string> end_month;
  std::optional<std::int64_t> is_seasonal;
  db::Clearable<std::int64_t> pay_from_account_id;
  db::Clearable<std::int64_t> pay_to_account_id;
  std::optional<std::int64_t> is_active;
  std::optional<std::int64_t> sort_order;
  std::optional<std::int64_t> loan_is_amortized;
  db::Clearable<double> loan_original_principal;
  db::Clearable<double> loan_annual_rate;
  db::Clearable<std::int64_t> loan_term_months;
  db::Clearable<std::string> loan_origination_date;
  db::Clearable<double> escalation_rate;
  std::optional<std::int64_t> is_envelope;
  db::Clearable<std::string> notes;
  db::Clearable<std::int64_t> raise_month;
  db::Clearable<std::string> pay_anchor_date;
};

// The bill's row as the front end sees it (`BillRecord`): 28 columns, flags
// as 0/1 integers, numbers that are not finite as null. Any failure of the
// read is Invalid "bill {} not found".
db::WriteResult<nlohmann::json> get_bill(sqlite::Connection& conn, std::int64_t bill_id);

// Creates a bill of the user's, of the live plan or of the what-if session
// `sandbox_session_id` names ("sandbox_session {} not found" when there is
// none), and answers its record. The label must not be blank, the amount not
// below 0, the rates within the yearly range (the loan's rate read as every
// interest rate, `db::interest_rate_fraction`, as an update reads it too) and
// the payer and payee open.
// The one writer of a new bill: a what-if session's bills are made here too.
db::WriteResult<nlohmann::json> create_bill(sqlite::Connection& conn, const NewBill& bill);

// Changes a bill by id and answers its record: without `sandbox_session_id`
// only a live bill (a what-if one is Invalid "bill {} is in what-if "{}",
// not in the live plan", `db::check_item_in_plan`), with it only a bill of
// that what-if session, any other id being "bill {} not found". A
// change of frequency or anchor forgets the bill's per-payment completion
// marks from the month of `today` on. A payer or payee the change names must
// be open, and so must the ones the bill keeps when the change switches it
// on (`is_active` not 0): Invalid "account {} is closed". The payment bill of
// an open card on "minimum" or "full", or of a credit line on
// "interest_only", is charged what the balance calls for, never its own amount: a
// `default_amount` other than the stored one is refused for it
// (kWorkedOutFromCard, kWorkedOutFromLine). A card's payment bill switched
// off takes the payoff plan that pays the card with it, as `delete_bill` does.
db::WriteResult<nlohmann::json> update_bill(sqlite::Connection& conn, std::int64_t bill_id, const BillPatch& patch,
                                            engine::Date today,
                                            std::optional<std::int64_t> sandbox_session_id = std::nullopt);

// Refuses a usual amount (of every month, or of one month of the year) for
// the payment bill of an open card or credit line whose payment is worked out
// from its balance: the projection charges what the balance calls for and
// never reads it (kWorkedOutFromCard, kWorkedOutFromLine). A missing bill is
// "bill {} not found".
db::WriteResult<void> check_bill_amount_is_own(sqlite::Connection& conn, std::int64_t bill_id);

// The schedule rules of a bill, inside the caller's transaction, in this
// order: the frequency and its anchor (with the payment-date wording), an
// envelope is monthly, a bill never pays into an own account, a card or
// credit line is paid once a month. Answers the anchor to store.
db::WriteResult<std::optional<std::string>> check_bill_schedule(sqlite::Connection& conn, std::string_view frequency,
                                                                const std::optional<std::string>& pay_anchor_date,
                                                                std::optional<std::int64_t> pay_to_account_id,
                                                                bool is_envelope);

// Deletes the live bill; the schema removes its seasonal amounts, spending and
// amount changes. Its completion marks stay. Invalid "bill {} not found", and
// for a what-if bill the refusal of `db::check_item_in_plan`.
// The payment bill of a card the stored payoff plan pays takes the plan with
// it (`strategy::drop_plan_paying`, from the month of `today`), as a change
// of the card's payment mode does: the plan can no longer pay the card.
db::WriteResult<void> delete_bill(sqlite::Connection& conn, engine::Date today, std::int64_t bill_id);

// Records money spent against a live bill (a what-if one is refused by
// `db::check_item_in_plan`); the month is stored as "YYYY-MM-01".
// Answers {id, bill_id, month, amount, label, recorded_at}.
db::WriteResult<nlohmann::json> create_spending(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                                const std::optional<std::string>& label, double amount);

// Deletes one spending entry of that bill: Invalid "bill {} not found" for a
// bill that is not there, "spending_entry {} not found" for an entry that is
// not the bill's.
db::WriteResult<void> delete_spending(sqlite::Connection& conn, std::int64_t bill_id, std::int64_t entry_id);

// Sets the usual amount of a month of the year (1 to 12) of a live bill (a
// what-if one is refused by `db::check_item_in_plan`), replacing amount
// and notes of an existing one (notes not given become NULL). Answers {id,
// bill_id, month_number, amount, notes, updated_at}.
db::WriteResult<nlohmann::json> upsert_bill_override(sqlite::Connection& conn, std::int64_t bill_id,
                                                     std::int64_t month_number, const std::optional<std::string>& notes,
                                                     double amount);

// Deletes the usual amount of that month of the year; a month without one has
// nothing to delete and is no error. The bill must exist: else Invalid
// "bill {} not found".
db::WriteResult<void> delete_bill_override(sqlite::Connection& conn, std::int64_t bill_id, std::int64_t month_number);

}  // namespace bills
