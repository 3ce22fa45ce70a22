// mark_complete and mark_incomplete: the ticks of the month checklist.
#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "app/command_error.h"
#include "app/db_steps.h"
#include "app/month_args.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

// The month is kept as the caller sent it, and run_on_key_month resolves it later. An occurrence
// left out stays empty here and becomes 0 only where the two functions below pass it on.
struct CompletionArgs {
  std::string event_type;
  std::int64_t event_id = 0;
  std::optional<std::string> month;
  std::optional<std::int64_t> occurrence;
};

// Decodes the key arguments shared by both commands, in their order.
ArgResult<CompletionArgs> decode_key(std::string_view command, const nlohmann::json& args) {
  // The first argument that fails ends the decoding, so a call with both a bad eventType and a bad
  // eventId is answered for eventType alone.
  CompletionArgs out;
  auto type = decode_text_arg(command, "eventType", args);
  if (!type) return std::unexpected(std::move(type.error()));
  auto id = decode_id_arg(command, "eventId", args);
  if (!id) return std::unexpected(std::move(id.error()));
  auto month = decode_optional_text_arg(command, "month", args);
  if (!month) return std::unexpected(std::move(month.error()));
  auto occurrence = decode_optional_id_arg(command, "occurrence", args);
  if (!occurrence) return std::unexpected(std::move(occurrence.error()));
  out.event_type = std::move(*type);
  out.event_id = *id;
  out.month = std::move(*month);
  out.occurrence = *occurrence;
  return out;
}

// A tick's work on the open file and the key's month as stored.
using CompletionWork = std::function<CommandResult(sqlite::Connection& conn, const std::string& month)>;

// The steps both commands take before their work, in this order, so that a
// missing file is reported before a bad month: resolve the file, resolve the
// month, open for writing.
CommandResult run_on_key_month(Host& host, const CompletionArgs& key, const CompletionWork& work) {
  auto path = resolve_database_path(host);
  if (!path) return reject_message(std::move(path.error()));
  // The work gets the resolved text, never key.month itself: "2025-03-15" arrives as "2025-03-01",
  // so a mark set with a day can be cleared with just the month.
  auto month = resolve_month_arg(key.month);
  if (!month) return reject_message(fmt::format("bad month: {}", month.error()));
  auto conn = open_for_writing(*path);
  if (!conn) return reject_message(std::move(conn.error()));
  // The connection and the month are locals of this function, so the work has to finish with both
  // before it returns and its result must not refer to either.
  return work(*conn, *month);
}

// The amount travels beside the key rather than in it, so a second tick of the same type, id,
// month and occurrence finds the first row even when its amount differs.
CommandResult mark_complete(Host& host, const CompletionArgs& key, std::optional<double> amount) {
  return run_on_key_month(host, key, [&](sqlite::Connection& conn, const std::string& month) -> CommandResult {
    auto row =
        completions::mark_complete(conn, key.event_type, key.event_id, month, key.occurrence.value_or(0), amount);
    // Only failures of the write carry the command's name, as in "mark_complete: invalid: bill 3
    // not found"; those of the steps before it are answered without that prefix.
    if (!row) return reject_message(command_failure("mark_complete", row.error().text()));
    return std::move(*row);
  });
}

CommandResult mark_incomplete(Host& host, const CompletionArgs& key) {
  return run_on_key_month(host, key, [&](sqlite::Connection& conn, const std::string& month) -> CommandResult {
    // The default of 0 must match the one in mark_complete, or a tick made without an occurrence
    // could not be undone by a call without one.
    auto done = completions::mark_incomplete(conn, key.event_type, key.event_id, month, key.occurrence.value_or(0));
    if (!done) return reject_message(command_failure("mark_incomplete", done.error().text()));
    return nlohmann::json(nullptr);
  });
}

}  // namespace

// Both handlers decode every argument they read before the plan file is resolved or opened, so a
// call with a bad argument never reaches the file. Each path through a handler answers the
// responder once and then ends.
void add_completion_commands(CommandTable& table) {
  table.emplace("mark_complete", [](Host& host, const nlohmann::json& args, Responder respond) {
    auto key = decode_key("mark_complete", args);
    if (!key) return reject_args(respond, key.error());
    // Decoded after the key, so a fault in the key is reported ahead of one in the amount.
    auto amount = decode_optional_amount_arg("mark_complete", "amount", args);
    if (!amount) return reject_args(respond, amount.error());
    respond_with_value(respond, mark_complete(host, *key, *amount));
  });
  table.emplace("mark_incomplete", [](Host& host, const nlohmann::json& args, Responder respond) {
    auto key = decode_key("mark_incomplete", args);
    if (!key) return reject_args(respond, key.error());
    respond_with_value(respond, mark_incomplete(host, *key));
  });
}

}  // namespace app
