// The bill commands: bills, their amount changes over time, seasonal amounts,
// spending, the amount-change preview, and the lists of the Bills view.
//
// Every command decodes its arguments, opens the file (the writing ones for
// writing, which also upgrades an older file) and only then reads its body,
// so a missing field is answered after the open. Body messages go back bare,
// because the page matches them word for word; a writer's failure goes back
// behind the command's name.
#include <optional>
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using nlohmann::json;
using Answer = std::expected<json, std::string>;

std::expected<bills::NewBill, std::string> read_new_bill(const json& body) {
  bills::NewBill bill;
  auto label = body_text(body, "label");
  if (!label) return std::unexpected("label required");
  bill.label = std::move(*label);
  bill.category = body_text(body, "category");
  auto amount = body_number(body, "default_amount");
  if (!amount) return std::unexpected("default_amount required");
  bill.default_amount = *amount;
  bill.frequency = body_text(body, "frequency").value_or("monthly");
  auto start = body_text(body, "start_month");
  if (!start) return std::unexpected("start_month required");
  bill.start_month = std::move(*start);
  bill.end_month = body_text(body, "end_month");
  bill.is_seasonal = body_integer(body, "is_seasonal").value_or(0);
  bill.pay_from_account_id = body_integer(body, "pay_from_account_id");
  bill.pay_to_account_id = body_integer(body, "pay_to_account_id");
  bill.is_active = body_integer(body, "is_active").value_or(1);
  bill.sort_order = body_integer(body, "sort_order").value_or(0);
  bill.loan_is_amortized = body_integer(body, "loan_is_amortized").value_or(0);
  bill.loan_original_principal = body_number(body, "loan_original_principal");
  bill.loan_annual_rate = body_number(body, "loan_annual_rate");
  bill.loan_term_months = body_integer(body, "loan_term_months");
  bill.loan_origination_date = body_text(body, "loan_origination_date");
  bill.escalation_rate = body_number(body, "escalation_rate");
  bill.raise_month = body_integer(body, "raise_month");
  bill.is_envelope = body_integer(body, "is_envelope").value_or(0);
  bill.notes = body_text(body, "notes");
  bill.pay_anchor_date = body_text(body, "pay_anchor_date");
  return bill;
}

bills::BillPatch read_bill_patch(const json& body) {
  bills::BillPatch p;
  p.label = body_text(body, "label");
  p.category = body_text(body, "category");
  p.default_amount = body_number(body, "default_amount");
  p.frequency = body_text(body, "frequency");
  p.start_month = body_text(body, "start_month");
  p.end_month = body_text_clearable(body, "end_month");
  p.is_seasonal = body_integer(body, "is_seasonal");
  p.pay_from_account_id = body_integer(body, "pay_from_account_id");
  p.pay_to_account_id = body_integer(body, "pay_to_account_id");
  p.is_active = body_integer(body, "is_active");
  p.sort_order = body_integer(body, "sort_order");
  p.loan_is_amortized = body_integer(body, "loan_is_amortized");
  p.loan_original_principal = body_number(body, "loan_original_principal");
  p.loan_annual_rate = body_number(body, "loan_annual_rate");
  p.loan_term_months = body_integer(body, "loan_term_months");
  p.loan_origination_date = body_text_clearable(body, "loan_origination_date");
  p.escalation_rate = body_number_clearable(body, "escalation_rate");
  p.raise_month = body_integer_clearable(body, "raise_month");
  p.is_envelope = body_integer(body, "is_envelope");
  p.notes = body_text(body, "notes");
  p.pay_anchor_date = body_text_clearable(body, "pay_anchor_date");
  return p;
}

// The bill and month that the month-amount commands and the preview share.
struct BillMonth {
  std::int64_t bill_id = 0;
  std::string month;
};

std::expected<BillMonth, std::string> read_bill_month(const json& body) {
  auto bill_id = body_integer(body, "bill_id");
  if (!bill_id) return std::unexpected("bill_id required");
  auto month = body_text(body, "effective_month");
  if (!month) return std::unexpected("effective_month required");
  return BillMonth{*bill_id, std::move(*month)};
}

// `amount` of a new schedule entry: a number, or null for a return to the
// bill's own amount; the key itself is required.
std::expected<std::optional<double>, std::string> schedule_amount(const json& body) {
  if (!body.is_object() || !body.contains("amount")) return std::unexpected("amount required (null = terminator)");
  const json& v = body["amount"];
  if (v.is_null()) return std::optional<double>{};
  if (v.is_number()) return std::optional<double>{v.get<double>()};
  return std::unexpected("amount must be a number or null");
}

Answer create_bill(sqlite::Connection& conn, const json& body) {
  auto bill = read_new_bill(body);
  if (!bill) return std::unexpected(bill.error());
  return writer_answer("create_bill", bills::create_bill(conn, *bill));
}

db::WriteResult<json> update_bill(sqlite::Connection& conn, engine::Date today, std::int64_t id, const json& body) {
  return bills::update_bill(conn, id, read_bill_patch(body), today);
}

Answer create_spending(sqlite::Connection& conn, std::int64_t bill_id, const json& body) {
  auto month = body_text(body, "month");
  if (!month) return std::unexpected("month required");
  auto amount = body_number(body, "amount");
  if (!amount) return std::unexpected("amount required");
  auto label = body_text(body, "label");
  return writer_answer("create_spending", bills::create_spending(conn, bill_id, *month, label, *amount));
}

Answer upsert_bill_override(sqlite::Connection& conn, std::int64_t bill_id, std::int64_t month_number,
                            const json& body) {
  auto amount = body_number(body, "amount");
  if (!amount) return std::unexpected("amount required");
  auto notes = body_text(body, "notes");
  return writer_answer("upsert_bill_override",
                       bills::upsert_bill_override(conn, bill_id, month_number, notes, *amount));
}

Answer preview_bill_change(sqlite::Connection& conn, engine::Date today, const json& body) {
  auto target = read_bill_month(body);
  if (!target) return std::unexpected(target.error());
  auto amount = body_number(body, "amount");
  if (!amount) return std::unexpected("amount must be a number");
  return writer_answer("preview_bill_change", bill_schedule::preview_bill_change(conn, target->bill_id, target->month,
                                                                                 preview_count(body), *amount, today));
}

Answer create_bill_schedule(sqlite::Connection& conn, const json& body) {
  auto amount = schedule_amount(body);
  if (!amount) return std::unexpected(amount.error());
  auto target = read_bill_month(body);
  if (!target) return std::unexpected(target.error());
  auto label = body_text(body, "label");
  return writer_answer("create_bill_schedule",
                       bill_schedule::create_bill_schedule(conn, target->bill_id, target->month, *amount, label));
}

db::WriteResult<json> update_bill_schedule(sqlite::Connection& conn, std::int64_t entry_id, const json& body) {
  return bill_schedule::update_bill_schedule(conn, entry_id, body_number(body, "amount"), body_text(body, "label"),
                                             body_text(body, "effective_month"));
}

Answer set_month_override(sqlite::Connection& conn, const json& body) {
  auto target = read_bill_month(body);
  if (!target) return std::unexpected(target.error());
  auto amount = body_number(body, "amount");
  if (!amount) return std::unexpected("amount must be a number");
  auto label = body_text(body, "label");
  return writer_answer("set_month_override",
                       bill_schedule::set_month_override(conn, target->bill_id, target->month, *amount, label));
}

Answer set_bill_usual_amount(sqlite::Connection& conn, const json& body) {
  auto target = read_bill_month(body);
  if (!target) return std::unexpected(target.error());
  auto amount = body_number(body, "amount");
  if (!amount) return std::unexpected("amount must be a number");
  return writer_answer("set_bill_usual_amount",
                       bill_schedule::set_bill_usual_amount(conn, target->bill_id, target->month, *amount));
}

}  // namespace

CommandRows bill_commands() {
  constexpr auto kWrite = Access::Write;
  constexpr auto kRead = Access::Read;
  return {
      command<create_bill>("create_bill", kWrite, arg::body),
      command<update_bill>("update_bill", kWrite, arg::id("billId"), arg::body),
      command<bills::delete_bill>("delete_bill", kWrite, arg::id("billId")),
      command<create_spending>("create_spending", kWrite, arg::id("billId"), arg::body),
      command<bills::delete_spending>("delete_spending", kWrite, arg::id("billId"), arg::id("entryId")),
      command<upsert_bill_override>("upsert_bill_override", kWrite, arg::id("billId"), arg::id("monthNumber"),
                                    arg::body),
      command<bills::delete_bill_override>("delete_bill_override", kWrite, arg::id("billId"), arg::id("monthNumber")),

      command<preview_bill_change>("preview_bill_change", kWrite, arg::body),
      command<create_bill_schedule>("create_bill_schedule", kWrite, arg::body),
      command<update_bill_schedule>("update_bill_schedule", kWrite, arg::id("entryId"), arg::body),
      command<bill_schedule::delete_bill_schedule>("delete_bill_schedule", kWrite, arg::id("entryId")),
      command<set_month_override>("set_month_override", kWrite, arg::body),
      command<set_bill_usual_amount>("set_bill_usual_amount", kWrite, arg::body),

      command<loader::list_bills>("list_bills", kRead),
      command<loader::list_spending>("list_spending", kRead, arg::id("billId"), arg::text("month")),
      command<loader::list_overrides>("list_overrides", kRead, arg::id("billId")),
      command<loader::get_all_bill_schedules>("get_all_bill_schedules", kRead),
  };
}

}  // namespace app
