/*
 * Takes a database command from the host's plan path to its settled reply. The writing and reading
 * runners share one routine; a flag picks how the file is opened and how a file failure is worded.
 * Failures travel as CommandError values through std::expected, so a failed step skips the ones
 * after it and the reply is still given at one place. A sentence meant for the user is looked for
 * first, and the lower layer's own text is the fallback.
 */
#include "app/startup/db_steps.h"

#include <fmt/format.h>

#include "app/command_error.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {

std::expected<std::string, CommandError> resolve_database_path(Host& host) {
  if (host.startup_blocked()) return std::unexpected(CommandError(std::string(kStartupBlockedText)));
  auto path = host.plan_path();
  if (!path) return std::unexpected(system_failure(std::move(path.error())));
  return std::move(*path);
}

std::expected<sqlite::Connection, CommandError> open_for_writing(const std::string& path, engine::Date today) {
  auto conn = db::open_rw(path, today);
  // A sentence about the file itself goes to the user as it is.
  if (!conn && conn.error().is_refusal()) return std::unexpected(CommandError(conn.error().text()));
  // The original error goes along with the prefixed text, so its kind is not lost in the wording.
  if (!conn) return std::unexpected(command_error_of(conn.error(), fmt::format("open db: {}", conn.error().text())));
  return std::move(*conn);
}

std::optional<std::string> plan_read_sentence(const std::string& path, const loader::LoaderError& error) {
  if (error.kind == loader::LoaderError::Kind::SchemaTooOld) {
    return db::old_plan_read_refusal_text(path, db::plan_access_of(path));
  }
  if (error.kind == loader::LoaderError::Kind::SchemaTooNew)
    return db::schema_too_new_text(error.found, error.expected);
  // Only the Sqlite kind hands on its own code; other kinds pass 0.
  const int code = error.kind == loader::LoaderError::Kind::Sqlite ? error.code : 0;
  return db::plan_read_refusal_text(path, db::plan_access_of(path), code);
}

std::expected<sqlite::Connection, CommandError> open_for_reading(const std::string& path) {
  auto conn = loader::open_plan_readonly(path);
  if (!conn) {
    if (auto sentence = plan_read_sentence(path, conn.error())) return std::unexpected(CommandError(*sentence));
  }
  // Reached when no sentence was found; conn still holds the error, since plan_read_sentence only
  // read it.
  if (!conn) return std::unexpected(load_failure("open db: ", conn.error()));
  return std::move(*conn);
}

CommandError load_failure(std::string_view prefix, const loader::LoaderError& error) {
  return system_failure(fmt::format("{}{}", prefix, loader::loader_error_text(error)));
}

std::optional<std::string> file_failure_sentence(const std::string& path, const sqlite::Connection& conn,
                                                 bool writing) {
  // Asks the connection, not the work's error, so a file failure that the work reworded is still
  // found. The connection must therefore still be open.
  const int code = conn.file_failure_seen();
  if (code == 0) return std::nullopt;
  const db::PlanAccess access = db::plan_access_of(path);
  return writing ? db::plan_refusal_text(path, access, code) : db::plan_read_refusal_text(path, access, code);
}

namespace {

void run_command(Host& host, const Responder& respond, bool writing, const DbWork& work) {
  // Path, connection and answer live only inside this lambda. Each early return becomes its
  // result, so the single call below it settles success and failure alike.
  auto result = [&]() -> CommandResult {
    auto path = resolve_database_path(host);
    if (!path) return reject(std::move(path.error()));
    auto conn = writing ? open_for_writing(*path, host.today()) : open_for_reading(*path);
    if (!conn) return reject(std::move(conn.error()));
    auto answer = work(*conn);
    // The connection closes here, before the call is settled.
    if (!answer) {
      // Asked only once the work has failed: a successful answer is not second-guessed, and a file
      // failure takes precedence over the work's own error.
      if (auto sentence = file_failure_sentence(*path, *conn, writing)) return reject_message(std::move(*sentence));
      return reject(std::move(answer.error()));
    }
    return std::move(*answer);
  }();
  respond_with_value(respond, std::move(result));
}

}  // namespace

void run_writing_command(Host& host, const Responder& respond, const DbWork& work) {
  run_command(host, respond, true, work);
}

void run_reading_command(Host& host, const Responder& respond, const DbWork& work) {
  run_command(host, respond, false, work);
}

std::string command_failure(std::string_view command, std::string_view text) {
  return fmt::format("{}: {}", command, text);
}

}  // namespace app
