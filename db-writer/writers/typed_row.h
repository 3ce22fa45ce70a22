// Row records read column by column with a fixed JSON type per column, for
// the writers whose answers promise exact key types (a stored value of
// another storage class is a read failure, not a differently typed key).
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "db-writer/write_error.h"
#include "db-writer/write_frame.h"
#include "sqlite/sqlite.h"

namespace db {

enum class ColumnRead {
  Int,           // INTEGER only
  OptionalInt,   // INTEGER or NULL
  Text,          // TEXT only
  OptionalText,  // TEXT or NULL
  Number,        // INTEGER or REAL, answered as a JSON float; null when not finite
};

struct TypedColumn {
  std::string_view key;
  ColumnRead read;
};

using TypedColumns = std::initializer_list<TypedColumn>;

// The current row as an object keyed by each column's `key`, columns taken by
// position; the first column that does not read is the SQLite layer's
// column-type error.
sqlite::Result<nlohmann::json> typed_row(const sqlite::Statement& row, TypedColumns columns);

// Reads the one row of `sql` with `id` bound to ?1; any failure (no row, a
// statement error, a column of another type) is the kind's not-found text.
WriteResult<nlohmann::json> read_typed_record(sqlite::Connection& conn, std::string_view sql, std::int64_t id,
                                              TypedColumns columns, RowKind kind);

}  // namespace db
