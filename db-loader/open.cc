#include <fmt/format.h>
#include <sqlite3.h>

#include "db-loader/db_loader.h"
#include "db-loader/read_util.h"

namespace loader {

namespace {
thread_local NewerPlanWatch* t_newer_plan_watch = nullptr;
}  // namespace

NewerPlanWatch::NewerPlanWatch() : outer_(t_newer_plan_watch) { t_newer_plan_watch = this; }
NewerPlanWatch::~NewerPlanWatch() { t_newer_plan_watch = outer_; }

LoaderError LoaderError::schema_too_new(std::int64_t found, std::int64_t expected) {
  if (t_newer_plan_watch != nullptr) *t_newer_plan_watch->met = NewerPlanWatch::Met{found, expected};
  return {Kind::SchemaTooNew, {}, found, expected};
}

std::string loader_error_text(const LoaderError& e) {
  switch (e.kind) {
    case LoaderError::Kind::Sqlite: return "sqlite: " + e.message;
    case LoaderError::Kind::MonthParse: return "month parse: " + e.message;
    case LoaderError::Kind::UnknownFrequency: return "unknown frequency: " + e.message;
    case LoaderError::Kind::NoBaseline: return "no baseline scenario found (set is_baseline = 1 on one scenario)";
    case LoaderError::Kind::SchemaTooNew:
      // The page knows this sentence (frontend/src/api/errors.ts: it offers
      // no "Try again" for it): keep its words.
      return fmt::format(
          "This database (schema v{}) is newer than this version of Merivane supports (schema v{}) — update the "
          "app before opening it.",
          e.found, e.expected);
    case LoaderError::Kind::SchemaTooOld:
      // Addressed to the user: an old file reaches a reader only when the
      // write-open's upgrade failed, most likely for want of room for its
      // safety copy.
      return fmt::format(
          "Merivane could not update your data to this version's format (from v{} to v{}), so it will not show "
          "numbers that could be wrong. Your data has not been changed. Close Merivane and open it again. If this "
          "message comes back, there may not be enough free space on the disk for the safety copy Merivane makes "
          "before an update.",
          e.found, e.expected);
  }
  return "sqlite: " + e.message;
}

namespace {

LoadResult<void> accept_version(std::int64_t version) {
  if (version < kSchemaVersion) return std::unexpected(LoaderError::schema_too_old(version, kSchemaVersion));
  if (version > kSchemaVersion) return std::unexpected(LoaderError::schema_too_new(version, kSchemaVersion));
  return {};
}

LoadResult<sqlite::Connection> open_readonly(const std::string& path) {
  auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadOnly);
  if (!conn) {
    // SQLite's own "unable to open database file" does not say which file.
    return std::unexpected(LoaderError::sqlite(sqlite::Error{conn.error().message + ": " + path, conn.error().code}));
  }
  return std::move(*conn);
}

// A writer stopped in the middle of a commit leaves its journal beside the
// file, and the file is not one consistent state until the journal is played
// back. A read-only connection may not do that: its first read fails with
// SQLITE_READONLY_ROLLBACK, and every later one would too until some write
// came. A read-write connection plays the journal back on its first read; it
// writes nothing else, so the file keeps its version.
void roll_back_hot_journal(const std::string& path) {
  auto writer = sqlite::Connection::open(path, sqlite::OpenMode::ReadWrite);
  // A failure here (a file the user may only read) leaves the read-only
  // connection to report what it meets.
  if (writer) (void)writer->query_int("PRAGMA user_version");
}

}  // namespace

LoadResult<void> check_schema_version(sqlite::Connection& conn) {
  LOADER_TRY(version, conn.query_int("PRAGMA user_version"));
  return accept_version(version);
}

LoadResult<sqlite::Connection> open_plan_readonly(const std::string& path) {
  LOADER_TRY(conn, open_readonly(path));
  auto version = conn.query_int("PRAGMA user_version");
  if (!version && version.error().code == SQLITE_READONLY_ROLLBACK) {
    conn = sqlite::Connection{};
    roll_back_hot_journal(path);
    LOADER_TRY(again, open_readonly(path));
    conn = std::move(again);
    version = conn.query_int("PRAGMA user_version");
  }
  if (!version) return std::unexpected(LoaderError::sqlite(version.error()));
  if (auto ok = accept_version(*version); !ok) return std::unexpected(ok.error());
  return conn;
}

LoadResult<sqlite::Connection> open_plan_snapshot(const std::string& path) {
  LOADER_TRY(conn, open_plan_readonly(path));
  LOADER_CHECK(conn.exec("BEGIN"));
  return conn;
}

}  // namespace loader
