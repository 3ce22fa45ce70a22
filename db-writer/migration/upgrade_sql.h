// Small statement helpers of the upgrade steps. Every database error
// becomes a WriteError::Sqlite unchanged, so the migrator can stop and roll
// back on the first one.
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db-writer/write_error.h"
#include "sqlite/sqlite.h"

namespace migrate::upgrade_sql {

// A statement with parameters, stepped once (any rows are ignored).
db::WriteResult<void> run(sqlite::Connection& conn, std::string_view sql,
                          const std::vector<sqlite::Value>& params = {});

// A script of statements without parameters.
db::WriteResult<void> run_script(sqlite::Connection& conn, std::string_view sql);

// Column 0 of every row, read before the caller changes anything.
db::WriteResult<std::vector<std::int64_t>> ids(sqlite::Connection& conn, std::string_view sql,
                                               const std::vector<sqlite::Value>& params = {});

// Column 0 of the first row as an integer, or nothing when there is no row.
db::WriteResult<std::optional<std::int64_t>> first_int(sqlite::Connection& conn, std::string_view sql,
                                                       const std::vector<sqlite::Value>& params = {});

// The CREATE text that sqlite_master keeps for a table; nothing when the
// table is missing or its text is NULL.
db::WriteResult<std::optional<std::string>> table_sql(sqlite::Connection& conn, std::string_view table);

// Deleting bills while foreign keys are off leaves their children behind;
// this does first, by hand, what the ON DELETE actions of every reference to
// `bills` would have done (SET NULL clears the reference, anything else
// removes the row).
db::WriteResult<void> clear_bill_dependants(sqlite::Connection& conn, const std::vector<std::int64_t>& bill_ids);

}  // namespace migrate::upgrade_sql
