/*
 * Brings a plan file from its stored schema version up to kCurrentVersion by running the numbered
 * upgrade steps it still lacks, in one transaction. run reads the version and switches foreign key
 * enforcement off around the work; run_upgrade_steps takes the write lock, reads the version
 * again, patches the schema, calls run_step for one number after another, stores the new version
 * and commits. The other functions are tools for rebuilding and inspecting tables. They begin and
 * end no transaction of their own and hand errors back, so the rollback is left to whoever opened
 * the transaction.
 */
#include "db-writer/migration/migrate.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <functional>

#include "db-writer/helpers.h"
#include "db-writer/migration/upgrade_steps.h"
#include "db-writer/open/write_open.h"

namespace migrate {
namespace {

using db::WriteError;
using db::WriteResult;

// Usable where the caller itself answers WriteResult<void>; functions that answer a value build
// their std::unexpected directly.
WriteResult<void> sql_error(const sqlite::Error& e) { return std::unexpected(WriteError::sqlite(e)); }

// "_v7" -> "v7": the label the rebuild messages use.
std::string version_label(std::string_view suffix) {
  while (!suffix.empty() && suffix.front() == '_') suffix.remove_prefix(1);
  return std::string(suffix);
}

// The setting belongs to the connection and is not stored in the file, so whoever turns it off has
// to turn it on again for the connection's later work.
WriteResult<void> set_foreign_keys(sqlite::Connection& conn, bool on) {
  return db::from_sqlite(conn.exec(on ? "PRAGMA foreign_keys = 1" : "PRAGMA foreign_keys = 0"));
}

}  // namespace

WriteResult<void> run(sqlite::Connection& conn, engine::Date today) {
  auto version = db::from_sqlite(conn.query_int("PRAGMA user_version"));
  if (!version) return std::unexpected(version.error());
  // A file with a higher version than this code knows counts as a success too and is left
  // untouched.
  if (*version >= kCurrentVersion) return {};

  auto fk = db::from_sqlite(conn.query_int("PRAGMA foreign_keys"));
  if (!fk) return std::unexpected(fk.error());
  // Enforcement that was off already is left off afterwards; it is restored only if this function
  // turned it off.
  if (*fk == 0) return run_upgrade_steps(conn, *version, today);

  // The rebuilds drop and re-create tables that others reference; with
  // enforcement on, dropping them would cascade into their children. The
  // pragma is a no-op inside a transaction, so it is switched out here.
  if (auto off = set_foreign_keys(conn, false); !off) return off;
  auto steps = run_upgrade_steps(conn, *version, today);
  // Enforcement is restored before the outcome of the steps is looked at, so a failed upgrade gets
  // it back as well. If restoring fails, that error is returned in place of the steps' result.
  if (auto on = set_foreign_keys(conn, true); !on) return on;
  return steps;
}

WriteResult<void> run_step(sqlite::Connection& conn, std::int64_t n, engine::Date today) {
  // Steps 1 and 3 start the bills they write in the month of `today`.
  const std::array<std::function<WriteResult<void>()>, kCurrentVersion> steps = {
      [&] { return step_1(conn, today); }, [&] { return step_2(conn); }, [&] { return step_3(conn, today); },
      [&] { return step_4(conn); },        [&] { return step_5(conn); }, [&] { return step_6(conn); },
      [&] { return step_7(conn); },        [&] { return step_8(conn); }};
  // The range is checked before the subtraction below, since 0 - 1 cast to an unsigned index would
  // point far outside the array.
  if (n < 1 || n > kCurrentVersion) return std::unexpected(WriteError::failure(fmt::format("no upgrade step {}", n)));
  // The position in the list is the step number less one, so step 3 is entry 2. If kCurrentVersion
  // grows without a new entry, the last slot is an empty std::function and calling it throws.
  return steps[static_cast<std::size_t>(n - 1)]();
}

WriteResult<void> run_upgrade_steps(sqlite::Connection& conn, std::int64_t version, engine::Date today) {
  // IMMEDIATE, not DEFERRED: the steps read before they write, and a deferred
  // transaction that must turn its read lock into a write lock while another
  // connection writes fails at once with "database is locked" instead of
  // waiting out the busy timeout.
  if (auto begin = conn.exec("BEGIN IMMEDIATE"); !begin) return sql_error(begin.error());
  // Another connection may have upgraded the file since `version` was read;
  // steps must never run twice.
  auto now = db::from_sqlite(conn.query_int("PRAGMA user_version"));
  // From here on the transaction is open, so each early return rolls back first; otherwise the
  // connection would keep the write lock.
  if (!now) {
    db::rollback_if_open(conn);
    return std::unexpected(now.error());
  }
  if (*now >= kCurrentVersion) {
    db::rollback_if_open(conn);
    return {};
  }
  // If version 5 was read earlier and the file now says 6, the work goes on from 6.
  version = std::max(version, *now);
  // What very old files lack is added inside the same transaction: a file
  // is either the old one, whole, or the upgraded one.
  if (auto patched = db::ensure_schema(conn); !patched) {
    db::rollback_if_open(conn);
    return patched;
  }

  // Starts at the step after the stored version: a file at 6 begins with step 7, a new file at 0
  // with step 1. The lower bound of 1 covers a negative user_version, which SQLite can store.
  for (std::int64_t n = std::max<std::int64_t>(version + 1, 1); n <= kCurrentVersion; ++n) {
    if (auto r = run_step(conn, n, today); !r) {
      db::rollback_if_open(conn);
      return r;
    }
  }
  if (auto v = conn.exec(fmt::format("PRAGMA user_version = {}", kCurrentVersion)); !v) {
    db::rollback_if_open(conn);
    return sql_error(v.error());
  }
  // No rollback is needed here, because commit_tx does its own when COMMIT fails.
  return db::commit_tx(conn);
}

// Replaces a table by a newly defined one and keeps its rows: create the new table, copy, compare
// counts, drop the old one, rename. `create_sql` must create the table named `table` plus
// `suffix`, since that name is read and filled below. An error can leave the work half done, so
// the caller must be inside a transaction it can roll back, with foreign key enforcement off.
WriteResult<void> rebuild_table(sqlite::Connection& conn, std::string_view table, std::string_view suffix,
                                std::string_view create_sql, const std::vector<ColumnTransform>& transforms,
                                std::string_view index_sql) {
  const std::string new_table = fmt::format("{}{}", table, suffix);
  const std::string label = version_label(suffix);

  if (auto r = conn.exec(create_sql); !r) return sql_error(r.error());
  auto old_cols = table_columns(conn, table);
  if (!old_cols) return std::unexpected(old_cols.error());
  auto new_cols = table_columns(conn, new_table);
  if (!new_cols) return std::unexpected(new_cols.error());

  // An old column that the new table lacks stops the upgrade, because its data would otherwise
  // vanish unnoticed. Names are compared exactly, upper and lower case included, and a transform
  // does not excuse a missing column.
  for (const auto& col : *old_cols) {
    if (std::find(new_cols->begin(), new_cols->end(), col) == new_cols->end()) {
      return std::unexpected(WriteError::failure(
          fmt::format("schema {} upgrade stopped: {}.{} has no place in the new table", label, table, col)));
    }
  }

  std::vector<std::string> targets;
  std::vector<std::string> sources;
  // A transform wins over a plain copy, and a column with neither is left out of the INSERT and
  // takes its default. With old columns (id, amt), new columns (id, amt, kind) and a transform of
  // amt to abs(amt), table t and suffix _v7 give INSERT INTO t_v7 (id, amt) SELECT id, abs(amt)
  // FROM t.
  for (const auto& col : *new_cols) {
    auto t =
        std::find_if(transforms.begin(), transforms.end(), [&](const ColumnTransform& ct) { return ct.column == col; });
    if (t != transforms.end()) {
      targets.push_back(col);
      sources.push_back(t->expression);
    } else if (std::find(old_cols->begin(), old_cols->end(), col) != old_cols->end()) {
      targets.push_back(col);
      sources.push_back(col);
    }
  }
  auto copy = conn.exec(fmt::format("INSERT INTO {} ({}) SELECT {} FROM {}", new_table, fmt::join(targets, ", "),
                                    fmt::join(sources, ", "), table));
  if (!copy) return sql_error(copy.error());

  auto old_count = count_rows(conn, table);
  if (!old_count) return std::unexpected(old_count.error());
  auto new_count = count_rows(conn, new_table);
  if (!new_count) return std::unexpected(new_count.error());
  // An INSERT can succeed and still skip rows, for example under a constraint declared ON CONFLICT
  // IGNORE. This comparison has to come before the old table is dropped.
  if (*old_count != *new_count) {
    return std::unexpected(
        WriteError::failure(fmt::format("schema {} upgrade stopped: {} rows did not all copy", label, table)));
  }

  // The old table must go first to free its name for the rename.
  if (auto r = conn.exec(fmt::format("DROP TABLE {0}; ALTER TABLE {1} RENAME TO {0};", table, new_table)); !r) {
    return sql_error(r.error());
  }
  // Dropping the old table removed its indexes as well, so they are created again here, when their
  // names are free.
  if (auto r = conn.exec(index_sql); !r) return sql_error(r.error());
  return {};
}

// Lists rows whose reference has no parent. SQLite runs this check on request even while
// enforcement is off, which is when the rebuilds run.
WriteResult<std::vector<ForeignKeyViolation>> foreign_key_violations(sqlite::Connection& conn) {
  auto stmt = conn.prepare("PRAGMA foreign_key_check");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  std::vector<ForeignKeyViolation> out;
  while (true) {
    auto more = stmt->step();
    if (!more) return std::unexpected(WriteError::sqlite(more.error()));
    if (!*more) break;
    auto table = stmt->get_text(0);
    auto rowid = stmt->get_optional_int(1);
    auto parent = stmt->get_text(2);
    if (!table) return std::unexpected(WriteError::sqlite(table.error()));
    if (!rowid) return std::unexpected(WriteError::sqlite(rowid.error()));
    if (!parent) return std::unexpected(WriteError::sqlite(parent.error()));
    // A WITHOUT ROWID table reports NULL here; none is in this schema.
    out.push_back(ForeignKeyViolation{std::move(*table), rowid->value_or(0), std::move(*parent)});
  }
  return out;
}

WriteResult<void> check_no_new_violations(const std::vector<ForeignKeyViolation>& before,
                                          const std::vector<ForeignKeyViolation>& after,
                                          std::string_view version_label) {
  // Broken references that were already in the file before the step are tolerated, so an old flaw
  // does not block the upgrade. The first one found only in `after` stops it and is named in the
  // message.
  for (const auto& v : after) {
    if (std::find(before.begin(), before.end(), v) != before.end()) continue;
    return std::unexpected(
        WriteError::failure(fmt::format("schema {} upgrade stopped: a row in {} would point at a missing {} (row {})",
                                        version_label, v.table, v.parent, v.rowid)));
  }
  return {};
}

// Views do not count, and the name must match the stored one in upper and lower case.
WriteResult<bool> table_exists(sqlite::Connection& conn, std::string_view table) {
  auto r = conn.query_int("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)",
                          {std::string(table)});
  if (!r) return std::unexpected(WriteError::sqlite(r.error()));
  return *r != 0;
}

WriteResult<std::vector<std::string>> table_columns(sqlite::Connection& conn, std::string_view table) {
  auto stmt = conn.prepare(fmt::format("SELECT name FROM pragma_table_info('{}')", table));
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  std::vector<std::string> out;
  while (true) {
    auto more = stmt->step();
    if (!more) return std::unexpected(WriteError::sqlite(more.error()));
    if (!*more) break;
    auto name = stmt->get_text(0);
    if (!name) return std::unexpected(WriteError::sqlite(name.error()));
    out.push_back(std::move(*name));
  }
  return out;
}

WriteResult<std::int64_t> count_rows(sqlite::Connection& conn, std::string_view table) {
  // A table name cannot be a bound parameter, so it is written into the statement.
  return db::from_sqlite(conn.query_int(fmt::format("SELECT COUNT(*) FROM {}", table)));
}

// A missing table answers false, like a missing column, so the two cases cannot be told apart
// here.
WriteResult<bool> column_exists(sqlite::Connection& conn, std::string_view table, std::string_view column) {
  auto stmt = db::prepare_statement(conn, "SELECT EXISTS(SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2)");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  return db::from_sqlite(db::query_bool(*stmt, table, column));
}

}  // namespace migrate
