// mark_complete and mark_incomplete: the ticks of the month checklist.
#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "app/command_error.h"
#include "app/commands/command_rows.h"
#include "app/month_args.h"
#include "app/startup/db_steps.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

// A tick's work on the open file and the key's month as stored.
using CompletionWork = std::function<CommandResult(sqlite::Connection& conn, const std::string& month)>;

// The steps both commands take before their work, in this order, so that a
// missing file is reported before a bad month: resolve the file, resolve the
// month, open for writing.
CommandResult run_on_key_month(Host& host, const std::optional<std::string>& key_month, const CompletionWork& work) {
  auto path = resolve_database_path(host);
  if (!path) return reject(std::move(path.error()));
  const engine::Date today = host.today();
  auto month = resolve_month_arg(key_month, today);
  if (!month) return reject(std::move(month.error()));
  auto conn = open_for_writing(*path, today);
  if (!conn) return reject(std::move(conn.error()));
  auto answer = work(*conn, *month);
  if (std::holds_alternative<Rejected>(answer)) {
    if (auto sentence = file_failure_sentence(*path, *conn, true)) return reject_message(std::move(*sentence));
  }
  return answer;
}

void mark_complete(Host& host, const Responder& respond, const std::string& event_type, std::int64_t event_id,
                   const std::optional<std::string>& month, std::optional<std::int64_t> occurrence,
                   std::optional<double> amount) {
  respond_with_value(
      respond,
      run_on_key_month(host, month, [&](sqlite::Connection& conn, const std::string& key_month) -> CommandResult {
        auto row = completions::mark_complete(conn, event_type, event_id, key_month, occurrence.value_or(0), amount);
        if (!row) return reject(command_error_of(row.error(), command_failure("mark_complete", row.error().text())));
        return std::move(*row);
      }));
}

void mark_incomplete(Host& host, const Responder& respond, const std::string& event_type, std::int64_t event_id,
                     const std::optional<std::string>& month, std::optional<std::int64_t> occurrence) {
  respond_with_value(
      respond,
      run_on_key_month(host, month, [&](sqlite::Connection& conn, const std::string& key_month) -> CommandResult {
        auto done = completions::mark_incomplete(conn, event_type, event_id, key_month, occurrence.value_or(0));
        if (!done) {
          return reject(command_error_of(done.error(), command_failure("mark_incomplete", done.error().text())));
        }
        return nlohmann::json(nullptr);
      }));
}

}  // namespace

// Both commands take the key of the tick in this order: the event's type and
// id, its month (today's when absent) and its occurrence (0 when absent).
CommandRows completion_commands() {
  constexpr auto kWrite = Access::Write;
  return {
      command<mark_complete>("mark_complete", kWrite, arg::text("eventType"), arg::id("eventId"),
                             arg::optional_text("month"), arg::optional_id("occurrence"),
                             arg::optional_amount("amount")),
      command<mark_incomplete>("mark_incomplete", kWrite, arg::text("eventType"), arg::id("eventId"),
                               arg::optional_text("month"), arg::optional_id("occurrence")),
  };
}

}  // namespace app
