// The migrator that brings a plan file of any older schema version to the
// current one, and the tools the upgrade steps share.
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db-writer/schema/schema_texts.h"
#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace migrate {

// The schema version this build writes, the one today's schema texts build
// a new file at. Stored files carry it in `user_version`; it cannot go down
// without a compatibility break.
inline constexpr std::int64_t kCurrentVersion = db::schema::kVersion;

// Brings the file up to kCurrentVersion: nothing at all when it is there
// already; otherwise every missing step in one transaction, with foreign-key
// enforcement off around it (and on again afterwards if it was on). Bills the
// upgrade writes start in the month of `today`.
db::WriteResult<void> run(sqlite::Connection& conn, engine::Date today);

// The transaction of the upgrade: BEGIN IMMEDIATE, step N for every N above
// `version`, user_version = 8, COMMIT. Any failure rolls everything back.
db::WriteResult<void> run_upgrade_steps(sqlite::Connection& conn, std::int64_t version, engine::Date today);

// How a column of a rebuilt table is computed from the old row.
struct ColumnTransform {
  std::string column;
  std::string expression;
};

// Rebuilds `table` into a new shape: `create_sql` creates `table + suffix`,
// every row is copied (ids kept, transforms applied), the old table is
// dropped, the new one renamed, and `index_sql` re-creates indexes and
// triggers. Refuses when an old column has no place in the new table or when
// the row counts differ.
db::WriteResult<void> rebuild_table(sqlite::Connection& conn, std::string_view table, std::string_view suffix,
                                    std::string_view create_sql, const std::vector<ColumnTransform>& transforms,
                                    std::string_view index_sql);

// One row of "PRAGMA foreign_key_check".
struct ForeignKeyViolation {
  std::string table;
  std::int64_t rowid = 0;
  std::string parent;
  bool operator==(const ForeignKeyViolation&) const = default;
};

db::WriteResult<std::vector<ForeignKeyViolation>> foreign_key_violations(sqlite::Connection& conn);

// The first violation of `after` that is not in `before` becomes
// "schema {label} upgrade stopped: a row in {} would point at a missing {} (row {})".
db::WriteResult<void> check_no_new_violations(const std::vector<ForeignKeyViolation>& before,
                                              const std::vector<ForeignKeyViolation>& after,
                                              std::string_view version_label);

// Probes. Table names are the fixed names of the schema; they go into the SQL
// text unquoted, so never pass user text.
db::WriteResult<bool> table_exists(sqlite::Connection& conn, std::string_view table);
db::WriteResult<std::vector<std::string>> table_columns(sqlite::Connection& conn, std::string_view table);
db::WriteResult<std::int64_t> count_rows(sqlite::Connection& conn, std::string_view table);
// Whether `table` has `column`, through query_bool.
db::WriteResult<bool> column_exists(sqlite::Connection& conn, std::string_view table, std::string_view column);

}  // namespace migrate
