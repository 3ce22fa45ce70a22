// The Income view's commands: streams, their amount changes, the preview of a
// change, and the three lists the view loads.
#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "app/body_fields.h"
#include "app/command_error.h"
#include "app/commands/handler_shapes.h"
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

// An update field as the writers take it: absent, cleared (an empty inner
// value) or set.
template <typename T>
income::Settable<T> settable(const ThreeState<T>& field) {
  if (field.is_keep()) return std::nullopt;
  if (field.is_clear()) return std::optional<T>{};
  return std::optional<T>{field.value};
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

WorkResult update_income_stream(sqlite::Connection& conn, std::int64_t id, const nlohmann::json& body) {
  income::IncomeStreamPatch patch;
  patch.label = body_text(body, "label");
  patch.amount = body_number(body, "amount");
  patch.frequency = body_text(body, "frequency");
  patch.start_month = body_text(body, "start_month");
  patch.end_month = settable(body_text_three_state(body, "end_month"));
  patch.deposit_account_id = body_integer(body, "deposit_account_id");
  patch.notes = body_text(body, "notes");
  patch.escalation_rate = settable(body_number_three_state(body, "escalation_rate"));
  patch.raise_month = settable(body_integer_three_state(body, "raise_month"));
  patch.pay_anchor_date = settable(body_text_three_state(body, "pay_anchor_date"));
  patch.schedule_checked = body_flag(body, "schedule_checked").value_or(false);
  return writer_answer("update_income_stream", income::update_income_stream(conn, id, patch));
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

// Any JSON integer from 0 to 2^64 - 1; the page's default of two more
// months otherwise.
std::uint64_t preview_count(const nlohmann::json& body) {
  if (!body.is_object()) return 2;
  auto it = body.find("count");
  if (it == body.end()) return 2;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return 2;
}

WorkResult preview_income_change(sqlite::Connection& conn, const nlohmann::json& body) {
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
                       income::preview_income_change(conn, *stream_id, *month, **amount, preview_count(body)));
}

WorkResult list_or_failure(std::string_view command, loader::LoadResult<nlohmann::json> rows) {
  if (!rows) return std::unexpected(command_failure(command, loader::loader_error_text(rows.error())));
  return std::move(*rows);
}

// A command whose arguments are `body` alone, opened for writing.
void add_body_command(CommandTable& table, std::string name,
                      WorkResult (*work)(sqlite::Connection&, const nlohmann::json&)) {
  table.emplace(name, [name, work](Host& host, const nlohmann::json& args, Responder respond) {
    auto body = decode_json_arg(name, "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return work(conn, *body); });
  });
}

// A command whose arguments are an id and `body`, opened for writing.
void add_id_body_command(CommandTable& table, std::string name, std::string id_key,
                         WorkResult (*work)(sqlite::Connection&, std::int64_t, const nlohmann::json&)) {
  table.emplace(name, [name, id_key, work](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg(name, id_key, args);
    if (!id) return reject_args(respond, id.error());
    auto body = decode_json_arg(name, "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return work(conn, *id, *body); });
  });
}

// A delete by id, opened for writing; answers null.
void add_delete_command(CommandTable& table, std::string name, std::string id_key,
                        db::WriteResult<void> (*remove)(sqlite::Connection&, std::int64_t)) {
  table.emplace(name, [name, id_key, remove](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg(name, id_key, args);
    if (!id) return reject_args(respond, id.error());
    run_writing_command(host, respond,
                        [&](sqlite::Connection& conn) { return writer_answer(name, remove(conn, *id)); });
  });
}

// A list by id, read-only (never migrates).
void add_id_list_command(CommandTable& table, std::string name, std::string id_key,
                         loader::LoadResult<nlohmann::json> (*list)(sqlite::Connection&, std::int64_t)) {
  table.emplace(name, [name, id_key, list](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg(name, id_key, args);
    if (!id) return reject_args(respond, id.error());
    run_reading_command(host, respond,
                        [&](sqlite::Connection& conn) { return list_or_failure(name, list(conn, *id)); });
  });
}

}  // namespace

void add_income_commands(CommandTable& table) {
  add_body_command(table, "create_income_stream", create_income_stream);
  add_id_body_command(table, "update_income_stream", "streamId", update_income_stream);
  add_delete_command(table, "delete_income_stream", "streamId", income::delete_income_stream);
  add_body_command(table, "create_income_adjustment", create_income_adjustment);
  add_id_body_command(table, "update_income_adjustment", "adjId", update_income_adjustment);
  add_delete_command(table, "delete_income_adjustment", "adjId", income::delete_income_adjustment);
  add_body_command(table, "preview_income_change", preview_income_change);

  table.emplace("list_income_streams", [](Host& host, const nlohmann::json&, Responder respond) {
    run_reading_command(host, respond, [](sqlite::Connection& conn) {
      return list_or_failure("list_income_streams", loader::list_income_streams(conn));
    });
  });
  add_id_list_command(table, "list_scenario_income_streams", "scenarioId", loader::list_scenario_income_streams);
  add_id_list_command(table, "list_adjustments", "streamId", loader::list_adjustments);
}

}  // namespace app
