// The Income view's commands: streams, their amount changes, the preview of a
// change, and the three lists the view loads.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "app/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using WorkResult = std::expected<nlohmann::json, std::string>;

// "{command}: " and the writer's "invalid: …" or "sqlite: …".
std::unexpected<std::string> write_failure(std::string_view command, const db::WriteError& error) {
  return std::unexpected(command_failure(command, error.text()));
}

// A required field of the create commands: missing, it is refused like a
// writer's own check, behind "{command}: invalid: ".
std::unexpected<std::string> field_required(std::string_view command, std::string_view field) {
  return write_failure(command, db::WriteError::invalid(fmt::format("{} required", field)));
}

WorkResult create_income_stream(sqlite::Connection& conn, const nlohmann::json& body) {
  constexpr std::string_view kCommand = "create_income_stream";
  income::NewIncomeStream stream;
  auto scenario_id = body_integer(body, "scenario_id");
  if (!scenario_id) return field_required(kCommand, "scenario_id");
  auto label = body_text(body, "label");
  if (!label) return field_required(kCommand, "label");
  auto amount = body_number(body, "amount");
  if (!amount) return field_required(kCommand, "amount");
  stream.frequency = body_text(body, "frequency").value_or("monthly");
  auto start_month = body_text(body, "start_month");
  if (!start_month) return field_required(kCommand, "start_month");
  stream.scenario_id = *scenario_id;
  stream.label = std::move(*label);
  stream.amount = *amount;
  stream.start_month = std::move(*start_month);
  stream.end_month = body_text(body, "end_month");
  stream.deposit_account_id = body_integer(body, "deposit_account_id");
  stream.notes = body_text(body, "notes");
  stream.escalation_rate = body_number(body, "escalation_rate");
  stream.raise_month = body_integer(body, "raise_month");
  stream.pay_anchor_date = body_text(body, "pay_anchor_date");
  return writer_answer(kCommand, income::create_income_stream(conn, stream));
}

db::WriteResult<nlohmann::json> update_income_stream(sqlite::Connection& conn, engine::Date today, std::int64_t id,
                                                     const nlohmann::json& body) {
  income::IncomeStreamPatch patch;
  patch.label = body_text(body, "label");
  patch.amount = body_number(body, "amount");
  patch.frequency = body_text(body, "frequency");
  patch.start_month = body_text(body, "start_month");
  patch.end_month = body_text_clearable(body, "end_month");
  patch.deposit_account_id = body_integer(body, "deposit_account_id");
  patch.notes = body_text(body, "notes");
  patch.escalation_rate = body_number_clearable(body, "escalation_rate");
  patch.raise_month = body_integer_clearable(body, "raise_month");
  patch.pay_anchor_date = body_text_clearable(body, "pay_anchor_date");
  patch.schedule_checked = body_flag(body, "schedule_checked").value_or(false);
  return income::update_income_stream(conn, id, patch, today);
}

WorkResult create_income_adjustment(sqlite::Connection& conn, const nlohmann::json& body) {
  constexpr std::string_view kCommand = "create_income_adjustment";
  auto stream_id = body_integer(body, "income_stream_id");
  if (!stream_id) return field_required(kCommand, "income_stream_id");
  auto month = body_text(body, "effective_month");
  if (!month) return field_required(kCommand, "effective_month");
  auto amount = income::read_change_amount(body);
  if (!amount) return write_failure(kCommand, amount.error());
  if (!*amount) return field_required(kCommand, "new_amount or percent");
  income::IncomeChange change;
  change.income_stream_id = *stream_id;
  change.effective_month = std::move(*month);
  change.kind = (*amount)->kind;
  change.value = (*amount)->value;
  change.one_month = body_flag(body, "one_month").value_or(false);
  change.label = body_text(body, "label");
  change.sandbox_session_id = body_integer(body, "sandbox_session_id");
  return writer_answer(kCommand, income::create_income_adjustment(conn, change));
}

WorkResult update_income_adjustment(sqlite::Connection& conn, std::int64_t id, const nlohmann::json& body) {
  constexpr std::string_view kCommand = "update_income_adjustment";
  income::IncomeChangePatch patch;
  patch.effective_month = body_text(body, "effective_month");
  auto amount = income::read_change_amount(body);
  if (!amount) return write_failure(kCommand, amount.error());
  patch.amount = *amount;
  patch.label = body_text(body, "label");
  return writer_answer(kCommand, income::update_income_adjustment(conn, id, patch));
}

WorkResult preview_income_change(sqlite::Connection& conn, engine::Date today, const nlohmann::json& body) {
  constexpr std::string_view kCommand = "preview_income_change";
  // The preview's missing fields answer bare: the page asks while the user
  // types, and shows nothing for them.
  auto amount = income::read_change_amount(body);
  if (!amount) return write_failure(kCommand, amount.error());
  if (!*amount) return std::unexpected(std::string("new_amount or percent required"));
  auto stream_id = body_integer(body, "income_stream_id");
  if (!stream_id) return std::unexpected(std::string("income_stream_id required"));
  auto month = body_text(body, "effective_month");
  if (!month) return std::unexpected(std::string("effective_month required"));
  return writer_answer(kCommand,
                       income::preview_income_change(conn, *stream_id, *month, **amount, preview_count(body), today));
}

}  // namespace

CommandRows income_commands() {
  constexpr auto kWrite = Access::Write;
  constexpr auto kRead = Access::Read;
  return {
      command<create_income_stream>("create_income_stream", kWrite, arg::body),
      command<update_income_stream>("update_income_stream", kWrite, arg::id("streamId"), arg::body),
      command<income::delete_income_stream>("delete_income_stream", kWrite, arg::id("streamId")),
      command<create_income_adjustment>("create_income_adjustment", kWrite, arg::body),
      command<update_income_adjustment>("update_income_adjustment", kWrite, arg::id("adjId"), arg::body),
      command<income::delete_income_adjustment>("delete_income_adjustment", kWrite, arg::id("adjId")),
      command<preview_income_change>("preview_income_change", kWrite, arg::body),

      command<loader::list_income_streams>("list_income_streams", kRead),
      command<loader::list_scenario_income_streams>("list_scenario_income_streams", kRead, arg::id("scenarioId")),
      command<loader::list_adjustments>("list_adjustments", kRead, arg::id("streamId")),
  };
}

}  // namespace app
