// The Income view's commands: streams, their amount changes, the preview of a
// change, and the three lists the view loads.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "app/commands/item_bodies.h"
#include "app/startup/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using WorkResult = WorkAnswer;

// "{command}: " and the writer's "invalid: …" or "sqlite: …", a plain error
// with what it is about.
std::unexpected<CommandError> write_failure(std::string_view command, const db::WriteError& error) {
  // The error keeps two parts: the write error itself, from which plain_error_of takes what the
  // refusal is about, and the text under the command's name. An unknown account 99 on a create
  // reads "create_income_stream: invalid: account 99 not found".
  return std::unexpected(plain_error_of(error, command_failure(command, error.text())));
}

// A field the reader refused: bare, as every door answers it.
std::unexpected<CommandError> field_refused(const BodyReader& in) { return std::unexpected(*in.refusal()); }

// A required field that is not given, or refused.
std::unexpected<CommandError> field_missing(const BodyReader& in, std::string_view field) {
  return std::unexpected(in.missing(field));
}

// An income change gives a new amount or a percentage: the refusal of
// neither, about the new amount's field.
const db::RefusalFields kAmountOrPercent{"amount_or_percent", "new_amount"};

// The change's two amount fields by the number rule, before the writer picks
// the one given.
bool change_amount_fields_read(BodyReader& in) {
  // The values returned by both reads are dropped. The calls are made for the refusal the reader
  // records, and the amount itself is taken from the raw body later by read_change_amount.
  in.number("percent");
  in.number("new_amount");
  return !in.refusal();
}

// A body that can't be decoded is refused before the writer runs, and its text goes out without
// the command's name; a refusal from the writer gets that name in front.
WorkResult create_income_stream(sqlite::Connection& conn, const nlohmann::json& body) {
  constexpr std::string_view kCommand = "create_income_stream";
  auto stream = read_new_stream(body, StreamScenario::Named);
  if (!stream) return std::unexpected(stream.error());
  return writer_answer(kCommand, income::create_income_stream(conn, *stream));
}

// The patch is decoded before the database is touched. The writer gets today because a changed
// schedule clears payment ticks from the current month on.
WorkResult update_income_stream(sqlite::Connection& conn, engine::Date today, std::int64_t id,
                                const nlohmann::json& body) {
  constexpr std::string_view kCommand = "update_income_stream";
  auto patch = read_stream_patch(body);
  if (!patch) return std::unexpected(patch.error());
  return writer_answer(kCommand, income::update_income_stream(conn, id, *patch, today));
}

// The order of the reads decides which refusal a body with several faults gets: stream id, month,
// the two amount fields, then the optional fields. An empty body therefore answers
// "income_stream_id required".
WorkResult create_income_adjustment(sqlite::Connection& conn, engine::Date today, const nlohmann::json& body) {
  constexpr std::string_view kCommand = "create_income_adjustment";
  BodyReader in(body);
  auto stream_id = in.integer("income_stream_id");
  if (!stream_id) return field_missing(in, "income_stream_id");
  auto month = in.text("effective_month");
  if (!month) return field_missing(in, "effective_month");
  // This has to come before read_change_amount, so that an amount of the wrong type is refused
  // under its own field name.
  if (!change_amount_fields_read(in)) return field_refused(in);
  auto amount = income::read_change_amount(body);
  if (!amount) return write_failure(kCommand, amount.error());
  // Two layers are tested in turn: the outer result fails when the amounts break a rule, such as
  // both being given, and the inner optional is empty when neither is given.
  if (!*amount) return std::unexpected(CommandError("new_amount or percent required", kAmountOrPercent));
  income::IncomeChange change;
  change.income_stream_id = *stream_id;
  change.effective_month = std::move(*month);
  change.kind = (*amount)->kind;
  change.value = (*amount)->value;
  // A refused value such as 2 also turns into false here. The reader remembers the refusal, and
  // finish() below stops the command before anything is written.
  change.one_month = in.yes_no("one_month").value_or(false);
  change.label = in.text("label");
  change.sandbox_session_id = in.integer("sandbox_session_id");
  if (in.finish()) return field_refused(in);
  return writer_answer(kCommand, income::create_income_adjustment(conn, change, today));
}

// No field is required here, so a body with just a label is a valid edit. The month and the amount
// stay empty in the patch when they are not given.
WorkResult update_income_adjustment(sqlite::Connection& conn, engine::Date today, std::int64_t id,
                                    const nlohmann::json& body) {
  constexpr std::string_view kCommand = "update_income_adjustment";
  BodyReader in(body, Reading::Change);
  income::IncomeChangePatch patch;
  patch.effective_month = in.text("effective_month");
  if (!change_amount_fields_read(in)) return field_refused(in);
  auto amount = income::read_change_amount(body);
  if (!amount) return write_failure(kCommand, amount.error());
  // An empty amount is passed on as it is, and the stored amount then stays. The create refuses
  // the same case.
  patch.amount = *amount;
  patch.label = in.text_clearable("label");
  if (in.finish()) return field_refused(in);
  return writer_answer(kCommand, income::update_income_adjustment(conn, id, patch, today));
}

// The amount is checked before the stream and the month, the reverse of the create. A body with
// new_amount 1 and percent 2 but no stream id is told to give one of the two, not that the id is
// required.
WorkResult preview_income_change(sqlite::Connection& conn, engine::Date today, const nlohmann::json& body) {
  constexpr std::string_view kCommand = "preview_income_change";
  BodyReader in(body);
  if (!change_amount_fields_read(in)) return std::unexpected(*in.refusal());
  auto amount = income::read_change_amount(body);
  if (!amount) return write_failure(kCommand, amount.error());
  if (!*amount) return std::unexpected(CommandError("new_amount or percent required", kAmountOrPercent));
  auto stream_id = in.integer("income_stream_id");
  if (!stream_id) return std::unexpected(in.missing("income_stream_id"));
  auto month = in.text("effective_month");
  if (!month) return std::unexpected(in.missing("effective_month"));
  auto count = preview_count(in);
  if (!count) return std::unexpected(std::move(count.error()));
  if (in.finish()) return std::unexpected(*in.refusal());
  // The double dereference goes through the result and then the optional, so both checks above
  // must have passed.
  return writer_answer(kCommand, income::preview_income_change(conn, *stream_id, *month, **amount, *count, today));
}

}  // namespace

// The arguments listed in a row follow the order of the handler's parameters after the connection
// and today. Deletes and lists have no body to decode, so their rows name the writer or loader
// function directly.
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
      command<preview_income_change>("preview_income_change", Access::Preview, arg::body),

      command<loader::list_income_streams>("list_income_streams", kRead),
      command<loader::list_scenario_income_streams>("list_scenario_income_streams", kRead,
                                                    arg::record_id("scenarioId", db::RowKind::Scenario)),
      command<loader::list_adjustments>("list_adjustments", kRead,
                                        arg::record_id("streamId", db::RowKind::IncomeStream)),
  };
}

}  // namespace app
