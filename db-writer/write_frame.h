// What every plan writer shares around its own statements: one transaction
// per change, the existence check of the row a change refers to, the
// not-found message, and the reading back of the record answered for a
// created or changed row (through the loader's one row reader).
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db-loader/db_loader.h"
#include "db-writer/helpers.h"
#include "db-writer/records.h"
#include "db-writer/write_error.h"
#include "sqlite/sqlite.h"

namespace db {

// Runs `sql`, the DELETE of the one row an id names (`params` bind that id
// and any owner the row must have), and refuses with the kind's not-found
// message when it removed nothing: a delete of a row that is not there
// answers as every other door of that id. Runs inside the caller's
// transaction, whose rollback leaves the file as it was.
WriteResult<void> delete_named_row(sqlite::Connection& conn, std::string_view sql,
                                   const std::vector<sqlite::Value>& params, RowKind kind, std::int64_t id);

// Runs `sql` (a query for the row's id, "WHERE id = ?1" and any extra
// condition, the id bound to ?1) and needs one row. Any failure, a missing
// row or a statement error alike, is the kind's not-found message: the
// database's own error is dropped.
WriteResult<void> check_exists(sqlite::Connection& conn, std::string_view sql, RowKind kind, std::int64_t id);

// Reads one row with `sql` and `params` and answers its record, every column
// under its own name as stored (`loader::read_row`); any failure of the read
// is the kind's not-found message.
WriteResult<nlohmann::json> read_row_record(sqlite::Connection& conn, std::string_view sql,
                                            const std::vector<sqlite::Value>& params, RowKind kind, std::int64_t id);

// The same for the records whose keys promise exact JSON types: the one row
// of `sql` with `id` bound to ?1, read column by column as `columns` says. A
// stored value of another storage class is a failed read, so the kind's
// not-found message, never a differently typed key.
WriteResult<nlohmann::json> read_typed_record(sqlite::Connection& conn, std::string_view sql, std::int64_t id,
                                              std::span<const loader::RowColumn> columns, RowKind kind);
inline WriteResult<nlohmann::json> read_typed_record(sqlite::Connection& conn, std::string_view sql, std::int64_t id,
                                                     std::initializer_list<loader::RowColumn> columns, RowKind kind) {
  return read_typed_record(conn, sql, id, std::span<const loader::RowColumn>(columns.begin(), columns.size()), kind);
}

// The first row of `sql` with `params` read as `columns` (without them, every
// column under its own name as stored), or none when there is no row. Every
// failure is the database layer's error, the first column that does not read
// included.
WriteResult<std::optional<nlohmann::json>> read_first_row(sqlite::Connection& conn, std::string_view sql,
                                                          const std::vector<sqlite::Value>& params);
WriteResult<std::optional<nlohmann::json>> read_first_row(sqlite::Connection& conn, std::string_view sql,
                                                          const std::vector<sqlite::Value>& params,
                                                          std::span<const loader::RowColumn> columns);
inline WriteResult<std::optional<nlohmann::json>> read_first_row(sqlite::Connection& conn, std::string_view sql,
                                                                 const std::vector<sqlite::Value>& params,
                                                                 std::initializer_list<loader::RowColumn> columns) {
  return read_first_row(conn, sql, params, std::span<const loader::RowColumn>(columns.begin(), columns.size()));
}

// `read_first_row` of a row that must be there (one just written, say): no
// row is the database layer's no-rows error.
WriteResult<nlohmann::json> read_present_row(sqlite::Connection& conn, std::string_view sql,
                                             const std::vector<sqlite::Value>& params);
WriteResult<nlohmann::json> read_present_row(sqlite::Connection& conn, std::string_view sql,
                                             const std::vector<sqlite::Value>& params,
                                             std::span<const loader::RowColumn> columns);
inline WriteResult<nlohmann::json> read_present_row(sqlite::Connection& conn, std::string_view sql,
                                                    const std::vector<sqlite::Value>& params,
                                                    std::initializer_list<loader::RowColumn> columns) {
  return read_present_row(conn, sql, params, std::span<const loader::RowColumn>(columns.begin(), columns.size()));
}

// `read_typed_record` of the row `id` of `table`, whose columns are named by
// the keys: "SELECT {the keys, in order} FROM {table} WHERE id = ?1".
// `table` is a fixed name of the schema, never text from a request.
WriteResult<nlohmann::json> read_record_by_id(sqlite::Connection& conn, std::string_view table, std::int64_t id,
                                              std::span<const loader::RowColumn> columns, RowKind kind);
inline WriteResult<nlohmann::json> read_record_by_id(sqlite::Connection& conn, std::string_view table, std::int64_t id,
                                                     std::initializer_list<loader::RowColumn> columns, RowKind kind) {
  return read_record_by_id(conn, table, id, std::span<const loader::RowColumn>(columns.begin(), columns.size()), kind);
}

// `begin_tx`, then `body` (which returns a WriteResult), then "COMMIT" when
// it succeeded; the rollback step runs on every way out, so a change is
// stored completely or not at all.
template <typename Body>
auto in_transaction(sqlite::Connection& conn, Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  if (auto begun = begin_tx(conn); !begun) return Result(std::unexpect, begun.error());
  Result result = body();
  if (result) {
    if (auto committed = commit_tx(conn); !committed) result = Result(std::unexpect, committed.error());
  }
  rollback_if_open(conn);
  return result;
}

// As `in_transaction`, but the write lock is taken at the start ("BEGIN
// IMMEDIATE"), waiting out the busy timeout while another connection writes.
// For changes that read before they write: a deferred transaction that must
// turn its read lock into a write lock while another connection writes fails
// at once with "database is locked" instead of waiting.
template <typename Body>
auto in_write_transaction(sqlite::Connection& conn, Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  if (auto begun = conn.exec("BEGIN IMMEDIATE"); !begun) {
    return Result(std::unexpect, WriteError::sqlite(begun.error()));
  }
  Result result = body();
  if (result) {
    if (auto committed = commit_tx(conn); !committed) result = Result(std::unexpect, committed.error());
  }
  rollback_if_open(conn);
  return result;
}

}  // namespace db
