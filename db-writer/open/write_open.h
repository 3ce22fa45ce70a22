// Opening the plan file: the one connection routine behind every open, and
// the write-open that refuses newer files, keeps a safety copy of older ones
// and upgrades them.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace db {

// Opens `path` with the flags of `mode`, extended result codes and the 5000 ms
// busy timeout. A failure to open reads "{SQLite's message}: {path}".
sqlite::Result<sqlite::Connection> open_connection(const std::string& path, sqlite::OpenMode mode);

// The only way the plan file is opened for writing. The connection it gives
// is at the current schema version with foreign keys on (an upgrade starts
// the bills it writes in the month of `today`). Never creates the file. A
// plan this process owns is made readable by its owner only (see
// make_plan_private) once it is opened; a file it refuses keeps its bytes and
// its bits. Its commits are on disk for good before they return
// (synchronous EXTRA). A plan that cannot be written is refused with a
// WriteError::refusal sentence when the file system says why.
WriteResult<sqlite::Connection> open_rw(const std::string& path, engine::Date today);

// Adds what very old files may lack, inside the caller's transaction: the
// upgrade's own, so that an upgrade commits once, whole.
WriteResult<void> ensure_schema(sqlite::Connection& conn);
// The same in a transaction of its own, for a file already at the current
// version.
WriteResult<void> ensure_schema_at_once(sqlite::Connection& conn);

// Which bills closing an account switched off, so that reopening it switches
// on those and no bill the user had turned off. A row without a bill marks an
// account closed with this record kept; an account closed without one (by an
// older release) reopens the old way. Only the close and reopen writers use
// it, so it has no schema version of its own: a file gets it from the first
// close or reopen, inside that writer's transaction. Never at the write-open: a command that is then
// refused must leave the file's bytes as they were. The writers run on a
// file at the current version, so no upgrade step ever rebuilds the tables it
// points at. Its rows go with their account or bill.
WriteResult<void> ensure_closed_account_bills(sqlite::Connection& conn);

// Whether `table` has `column`; false also when the table is missing. Only
// fixed table names may be passed: the name goes into the SQL unquoted.
WriteResult<bool> table_has_column(sqlite::Connection& conn, std::string_view table, std::string_view column);

// Flushes the folder holding `path`, so a rename into it survives a crash;
// the error is the system's text.
std::expected<void, std::string> fsync_folder_of(const std::string& path);

// Creates `path`, which must not exist, empty and with exactly the
// permission bits `mode` whatever the process's umask. Answers the open descriptor (the caller closes it)
// or the system's error number.
std::expected<int, int> create_exclusive(const std::string& path, mode_t mode);

// The permission bits of the file at `path`, or the system's error number.
std::expected<mode_t, int> permissions_of(const std::string& path);

// "{path}.pre-migration.bak": the copy of an older file taken before it is
// upgraded. Users restore from it by hand, so its name is fixed.
std::string safety_copy_path(const std::string& path);

// The refusal of a file made by a newer release, by the write-open and by
// every read: the loader's sentence, which the page knows.
std::string schema_too_new_text(std::int64_t found, std::int64_t supported);

}  // namespace db
