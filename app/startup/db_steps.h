// The shared steps of every database command after its arguments are
// decoded: resolving the file and opening it. Each failure is the finished
// detail of the command's CommandError.
#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/command_error.h"
#include "db-loader/db_loader.h"
#include "sqlite/sqlite.h"

namespace app {

// Every database command's refusal while another running copy holds the
// start-up gate.
inline constexpr std::string_view kStartupBlockedText = "Merivane is already open in another window. Close it first.";

// The host's plan file, refused while the start-up gate blocks; the failure
// text goes to the page unprefixed (a plan path the host cannot make, a
// failure of the system).
std::expected<std::string, CommandError> resolve_database_path(Host& host);

// The write-open, which also brings an older file up to date (on the day
// `today`); a failure is "open db: {}" with the write error's text (and
// what it is about), or the sentence that says why the file cannot be
// written (a full disk, a file of another user, a read-only file) as it is.
std::expected<sqlite::Connection, CommandError> open_for_writing(const std::string& path, engine::Date today);

// The read-only open with the schema-version gate; a failure is the
// sentence of plan_read_sentence when it has one, else "open db: {}" with the
// loader's text, a failure of the system.
std::expected<sqlite::Connection, CommandError> open_for_reading(const std::string& path);

// The sentence for a plan a read could not open or read (a damaged file, a
// folder in its place, a plan of a newer or an older version, ...), for
// every read the commands make their own way; nullopt when the caller keeps
// its own text.
std::optional<std::string> plan_read_sentence(const std::string& path, const loader::LoaderError& error);

// A command's work on its open connection: the answer (null for a command
// that answers nothing), or its CommandError (a bare text is a plain error).
using WorkAnswer = std::expected<nlohmann::json, CommandError>;
using DbWork = std::function<WorkAnswer(sqlite::Connection& conn)>;

// The steps after argument decoding, in their fixed order: resolve the path,
// open (for writing, which migrates, or read-only), run `work`, close the
// connection, then settle the call. Handlers whose `body` fields are read
// inside `work` thereby read them only after the open, as the page expects.
void run_writing_command(Host& host, const Responder& respond, const DbWork& work);
void run_reading_command(Host& host, const Responder& respond, const DbWork& work);

// The sentence for work on the plan at `path` that failed after it met a
// damaged page or a full disk on `conn` (the plan's one mapping), whatever
// the work made of that failure; nullopt when it met neither and the work's
// own refusal stands. Every door that runs work on an open plan asks it.
std::optional<std::string> file_failure_sentence(const std::string& path, const sqlite::Connection& conn, bool writing);

// "{prefix}{the loader's text}", a failure of the system: the plan could not
// be loaded.
CommandError load_failure(std::string_view prefix, const loader::LoaderError& error);

// "{command}: {text}", the detail most commands give a failure of their work.
std::string command_failure(std::string_view command, std::string_view text);

}  // namespace app
