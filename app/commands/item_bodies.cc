/*
 * Turns JSON request bodies into the new-item and patch structs for bills and income streams; no
 * database is touched here. Each function runs one BodyReader over the body, field by field, and
 * that reader carries any refusal along until the function returns. New items stop at the first
 * required field that yields no value, then fill defaults. Patches require nothing and leave
 * unsent fields empty. Both kinds call finish() last, and only a body that passes it comes back as
 * a struct.
 */
#include "app/commands/item_bodies.h"

#include <fmt/format.h>

#include "app/body_fields.h"

namespace app {

using nlohmann::json;

// Required fields are checked in reading order, so a body holding only a label, read with the key
// "amount", answers "amount required" before start_month is looked at.
std::expected<bills::NewBill, CommandError> read_new_bill(const json& body, std::string_view amount_key) {
  BodyReader in(body);
  bills::NewBill bill;
  auto label = in.text("label");
  if (!label) return std::unexpected(in.missing("label"));
  bill.label = std::move(*label);
  bill.category = in.text("category");
  auto amount = in.number(amount_key);
  // Tests whether a number was read, not its size: an amount of 0 that the reader yields is kept.
  if (!amount) return std::unexpected(in.missing(amount_key));
  bill.default_amount = *amount;
  // Defaults belong to new bills only. A body that leaves these fields out gives a monthly,
  // active, non-seasonal bill with sort order 0.
  bill.frequency = in.text("frequency").value_or("monthly");
  auto start = in.text("start_month");
  if (!start) return std::unexpected(in.missing("start_month"));
  bill.start_month = std::move(*start);
  bill.end_month = in.text("end_month");
  bill.is_seasonal = in.flag("is_seasonal").value_or(0);
  bill.pay_from_account_id = in.integer("pay_from_account_id");
  bill.pay_to_account_id = in.integer("pay_to_account_id");
  bill.is_active = in.flag("is_active").value_or(1);
  bill.sort_order = in.integer("sort_order").value_or(0);
  bill.loan_is_amortized = in.flag("loan_is_amortized").value_or(0);
  bill.loan_original_principal = in.number("loan_original_principal");
  bill.loan_annual_rate = in.number("loan_annual_rate");
  bill.loan_term_months = in.integer("loan_term_months");
  bill.loan_origination_date = in.date("loan_origination_date");
  bill.escalation_rate = in.number("escalation_rate");
  bill.raise_month = in.integer("raise_month");
  bill.is_envelope = in.flag("is_envelope").value_or(0);
  bill.notes = in.note("notes");
  bill.pay_anchor_date = in.date("pay_anchor_date");
  // Optional fields have no check of their own, so a refused one, such as a malformed date,
  // surfaces only here. Returning without this call would drop the bad value silently.
  if (in.finish()) return std::unexpected(*in.refusal());
  return bill;
}

// The reader used for each field mirrors read_new_bill: fields that are required or defaulted
// there use the plain readers, and those that may stay empty there use the clearable ones, so that
// null can empty them again. Keep the two functions in step when adding a field.
std::expected<bills::BillPatch, CommandError> read_bill_patch(const json& body, std::string_view amount_key) {
  BodyReader in(body, Reading::Change);
  bills::BillPatch p;
  p.label = in.text("label");
  p.category = in.text_clearable("category");
  p.default_amount = in.number(amount_key);
  // No "monthly" fallback here: it would put a frequency into every patch that never mentioned
  // one.
  p.frequency = in.text("frequency");
  p.start_month = in.text("start_month");
  p.end_month = in.text_clearable("end_month");
  p.is_seasonal = in.flag("is_seasonal");
  p.pay_from_account_id = in.integer_clearable("pay_from_account_id");
  p.pay_to_account_id = in.integer_clearable("pay_to_account_id");
  p.is_active = in.flag("is_active");
  p.sort_order = in.integer("sort_order");
  p.loan_is_amortized = in.flag("loan_is_amortized");
  p.loan_original_principal = in.number_clearable("loan_original_principal");
  p.loan_annual_rate = in.number_clearable("loan_annual_rate");
  p.loan_term_months = in.integer_clearable("loan_term_months");
  p.loan_origination_date = in.date_clearable("loan_origination_date");
  p.escalation_rate = in.number_clearable("escalation_rate");
  p.raise_month = in.integer_clearable("raise_month");
  p.is_envelope = in.flag("is_envelope");
  p.notes = in.note_clearable("notes");
  p.pay_anchor_date = in.date_clearable("pay_anchor_date");
  if (in.finish()) return std::unexpected(*in.refusal());
  return p;
}

std::expected<income::NewIncomeStream, CommandError> read_new_stream(const json& body, StreamScenario scenario) {
  BodyReader in(body);
  income::NewIncomeStream stream;
  // With None the scenario_id key is not read and the struct's own initial value stays. An empty
  // body therefore answers "scenario_id required" for Named but "label required" for None.
  if (scenario == StreamScenario::Named) {
    auto scenario_id = in.integer("scenario_id");
    if (!scenario_id) return std::unexpected(in.missing("scenario_id"));
    stream.scenario_id = *scenario_id;
  }
  auto label = in.text("label");
  if (!label) return std::unexpected(in.missing("label"));
  auto amount = in.number("amount");
  if (!amount) return std::unexpected(in.missing("amount"));
  stream.frequency = in.text("frequency").value_or("monthly");
  auto start_month = in.text("start_month");
  if (!start_month) return std::unexpected(in.missing("start_month"));
  stream.label = std::move(*label);
  stream.amount = *amount;
  stream.start_month = std::move(*start_month);
  stream.end_month = in.text("end_month");
  stream.deposit_account_id = in.integer("deposit_account_id");
  stream.notes = in.note("notes");
  stream.escalation_rate = in.number("escalation_rate");
  stream.raise_month = in.integer("raise_month");
  stream.pay_anchor_date = in.date("pay_anchor_date");
  if (in.finish()) return std::unexpected(*in.refusal());
  return stream;
}

// Does not read scenario_id, so a patch cannot carry a move to another scenario.
std::expected<income::IncomeStreamPatch, CommandError> read_stream_patch(const json& body) {
  BodyReader in(body, Reading::Change);
  income::IncomeStreamPatch patch;
  patch.label = in.text("label");
  patch.amount = in.number("amount");
  patch.frequency = in.text("frequency");
  patch.start_month = in.text("start_month");
  patch.end_month = in.text_clearable("end_month");
  patch.deposit_account_id = in.integer_clearable("deposit_account_id");
  patch.notes = in.note_clearable("notes");
  patch.escalation_rate = in.number_clearable("escalation_rate");
  patch.raise_month = in.integer_clearable("raise_month");
  patch.pay_anchor_date = in.date_clearable("pay_anchor_date");
  // Unlike the other patch fields this one always ends up with a value: left out, it becomes
  // false.
  patch.schedule_checked = in.yes_no("schedule_checked").value_or(false);
  if (in.finish()) return std::unexpected(*in.refusal());
  return patch;
}

}  // namespace app
