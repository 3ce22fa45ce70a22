// Test support: a plan file's rows written and read straight, for the tests
// of the modules above that set up what the commands cannot make (fixed ids,
// generated bills, an old or damaged file) or look at what a command stored.
//
// A row is a JSON object whose keys name the columns; its values are bound by
// their JSON type (a boolean as 0 or 1, an array or object as its JSON text).
// `where` is an object of columns and the values they must equal (null
// matches NULL), all of them; the empty object matches every row. Rows come
// back as the row lister reads them. Table and column names come from the
// test itself: never pass text from anywhere else.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "db-loader/db_loader.h"
#include "sqlite/sqlite.h"

namespace db::plan_rows {

inline sqlite::Value bound_value(const nlohmann::json& v) {
  if (v.is_null()) return sqlite::Value{};
  if (v.is_boolean()) return std::int64_t{v.get<bool>() ? 1 : 0};
  if (v.is_number_unsigned()) return static_cast<std::int64_t>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// " WHERE a = ?n AND b IS NULL ...", binding into `params`.
inline std::string where_clause(const nlohmann::json& where, std::vector<sqlite::Value>& params) {
  std::string out;
  for (const auto& [column, value] : where.items()) {
    out += out.empty() ? " WHERE " : " AND ";
    if (value.is_null()) {
      out += fmt::format("\"{}\" IS NULL", column);
    } else {
      params.push_back(bound_value(value));
      out += fmt::format("\"{}\" = ?{}", column, params.size());
    }
  }
  return out;
}

inline std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += fmt::format("{}\"{}\"", out.empty() ? "" : ", ", n);
  return out;
}

// Stores `rows` (one object, or an array of them) in `table`, each with the
// columns it names.
inline sqlite::Result<void> insert(sqlite::Connection& conn, std::string_view table, const nlohmann::json& rows) {
  const nlohmann::json list = rows.is_array() ? rows : nlohmann::json::array({rows});
  for (const auto& row : list) {
    std::vector<std::string> columns;
    std::vector<sqlite::Value> params;
    std::string marks;
    for (const auto& [column, value] : row.items()) {
      columns.push_back(column);
      params.push_back(bound_value(value));
      marks += fmt::format("{}?{}", marks.empty() ? "" : ", ", params.size());
    }
    auto r =
        conn.execute(fmt::format("INSERT INTO \"{}\" ({}) VALUES ({})", table, quoted_list(columns), marks), params);
    if (!r) return r;
  }
  return {};
}

// Sets `values` on the rows of `table` that match `where`; answers how many.
inline sqlite::Result<std::int64_t> update(sqlite::Connection& conn, std::string_view table,
                                           const nlohmann::json& values,
                                           const nlohmann::json& where = nlohmann::json::object()) {
  std::vector<sqlite::Value> params;
  std::string set;
  for (const auto& [column, value] : values.items()) {
    params.push_back(bound_value(value));
    set += fmt::format("{}\"{}\" = ?{}", set.empty() ? "" : ", ", column, params.size());
  }
  auto r = conn.execute(fmt::format("UPDATE \"{}\" SET {}{}", table, set, where_clause(where, params)), params);
  if (!r) return std::unexpected(r.error());
  return conn.changes();
}

// Removes the rows of `table` that match `where`; answers how many.
inline sqlite::Result<std::int64_t> erase(sqlite::Connection& conn, std::string_view table,
                                          const nlohmann::json& where = nlohmann::json::object()) {
  std::vector<sqlite::Value> params;
  auto r = conn.execute(fmt::format("DELETE FROM \"{}\"{}", table, where_clause(where, params)), params);
  if (!r) return std::unexpected(r.error());
  return conn.changes();
}

// Inserts rows as `insert` does with the tables' CHECK constraints off, as a
// file written by hand or by another program may hold them.
inline sqlite::Result<void> insert_unchecked(sqlite::Connection& conn, std::string_view table,
                                             const nlohmann::json& rows) {
  if (auto off = conn.exec("PRAGMA ignore_check_constraints = ON"); !off) return off;
  return insert(conn, table, rows);
}

// The rows of `table` that match `where`, with `columns` (every column when
// empty), in rowid order or by the columns of `order_by`.
inline sqlite::Result<nlohmann::json> rows(sqlite::Connection& conn, std::string_view table,
                                           const std::vector<std::string>& columns = {},
                                           const nlohmann::json& where = nlohmann::json::object(),
                                           const std::vector<std::string>& order_by = {}) {
  std::vector<sqlite::Value> params;
  const std::string sql =
      fmt::format("SELECT {} FROM \"{}\"{} ORDER BY {}", columns.empty() ? "*" : quoted_list(columns), table,
                  where_clause(where, params), order_by.empty() ? "rowid" : quoted_list(order_by));
  auto r = loader::query_rows_json(conn, sql, params);
  if (!r) return std::unexpected(sqlite::Error{loader::loader_error_text(r.error()), 0});
  return std::move(*r);
}

// How many rows of `table` match `where`.
inline sqlite::Result<std::int64_t> count(sqlite::Connection& conn, std::string_view table,
                                          const nlohmann::json& where = nlohmann::json::object()) {
  std::vector<sqlite::Value> params;
  return conn.query_int(fmt::format("SELECT COUNT(*) FROM \"{}\"{}", table, where_clause(where, params)), params);
}

// The references of `table` to other tables: one {"from", "table"} object per
// column its foreign keys name, in the order SQLite lists them.
inline sqlite::Result<nlohmann::json> foreign_keys(sqlite::Connection& conn, std::string_view table) {
  auto r = loader::query_rows_json(conn, "SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?1) ORDER BY id, seq",
                                   {std::string(table)});
  if (!r) return std::unexpected(sqlite::Error{loader::loader_error_text(r.error()), 0});
  return std::move(*r);
}

// The names of the file's tables, SQLite's own (sqlite_sequence) among them,
// by name.
inline sqlite::Result<std::vector<std::string>> table_names(sqlite::Connection& conn) {
  auto r = loader::query_rows_json(conn, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {});
  if (!r) return std::unexpected(sqlite::Error{loader::loader_error_text(r.error()), 0});
  std::vector<std::string> names;
  for (const auto& t : *r) names.push_back(t["name"].get<std::string>());
  return names;
}

// Where in the file each table and index begins: the byte offset of its
// first page (its root), by the file's page size. A test that damages these
// pages makes the first read of any table fail.
inline sqlite::Result<std::vector<std::int64_t>> root_page_offsets(sqlite::Connection& conn) {
  auto size = conn.query_int("PRAGMA page_size");
  if (!size) return std::unexpected(size.error());
  auto r = loader::query_rows_json(conn, "SELECT rootpage FROM sqlite_master WHERE rootpage > 0 ORDER BY rootpage", {});
  if (!r) return std::unexpected(sqlite::Error{loader::loader_error_text(r.error()), 0});
  std::vector<std::int64_t> offsets;
  for (const auto& t : *r) offsets.push_back((t["rootpage"].get<std::int64_t>() - 1) * *size);
  return offsets;
}

// Whether `table` has `column`.
inline sqlite::Result<bool> has_column(sqlite::Connection& conn, std::string_view table, std::string_view column) {
  auto n = conn.query_int("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2",
                          {std::string(table), std::string(column)});
  if (!n) return std::unexpected(n.error());
  return *n != 0;
}

// Every row of every table, keyed by table and in rowid order; with
// `with_rowid` each row also carries its rowid as "rowid_".
inline sqlite::Result<nlohmann::json> whole_file(sqlite::Connection& conn, bool with_rowid) {
  auto names = table_names(conn);
  if (!names) return std::unexpected(names.error());
  nlohmann::json out = nlohmann::json::object();
  for (const auto& name : *names) {
    auto r = loader::query_rows_json(
        conn, fmt::format("SELECT {}* FROM \"{}\" ORDER BY rowid", with_rowid ? "rowid AS rowid_, " : "", name), {});
    if (!r) return std::unexpected(sqlite::Error{loader::loader_error_text(r.error()), 0});
    out[name] = std::move(*r);
  }
  return out;
}

// What the foreign key check finds: one row per broken reference.
inline sqlite::Result<nlohmann::json> foreign_key_problems(sqlite::Connection& conn) {
  auto r = loader::query_rows_json(conn, "SELECT * FROM pragma_foreign_key_check", {});
  if (!r) return std::unexpected(sqlite::Error{loader::loader_error_text(r.error()), 0});
  return std::move(*r);
}

// Runs the statements of a script the test keeps as data (a plan of a
// testdata folder), as they are.
inline sqlite::Result<void> run_script(sqlite::Connection& conn, std::string_view script) { return conn.exec(script); }

// Takes the file's write lock on `conn` and keeps it, as another writer in
// the middle of a change does, until `release_write_lock` commits what it
// wrote meanwhile.
inline sqlite::Result<void> hold_write_lock(sqlite::Connection& conn) { return conn.exec("BEGIN IMMEDIATE"); }
inline sqlite::Result<void> release_write_lock(sqlite::Connection& conn) { return conn.exec("COMMIT"); }

// The kinds of change `refuse` stops.
enum class Change { Insert, Update, Delete };

// From now on every change of the kind on `table` fails with `message` as
// the database's error; `after` lets the change happen first and then fails
// it, so the refusal also has a row to roll back.
inline sqlite::Result<void> refuse(sqlite::Connection& conn, std::string_view table, Change change,
                                   std::string_view message, bool after = false) {
  const std::string_view action = change == Change::Insert ? "INSERT" : change == Change::Update ? "UPDATE" : "DELETE";
  return conn.exec(
      fmt::format("CREATE TRIGGER \"refuse_{1}_{0}\" {3} {1} ON \"{0}\" BEGIN SELECT RAISE(ABORT, '{2}'); END", table,
                  action, message, after ? "AFTER" : "BEFORE"));
}

// The file's schema version as its header stores it.
inline sqlite::Result<std::int64_t> schema_version(sqlite::Connection& conn) {
  return conn.query_int("PRAGMA user_version");
}

// Marks the file as of another schema version, newer or older, without
// changing its tables.
inline sqlite::Result<void> set_schema_version(sqlite::Connection& conn, std::int64_t version) {
  return conn.exec(fmt::format("PRAGMA user_version = {}", version));
}

// Removes `table` as a file that never had it would lack it: the foreign
// keys of this connection are switched off first, so no row pointing at the
// table is touched.
inline sqlite::Result<void> drop_table(sqlite::Connection& conn, std::string_view table) {
  return conn.exec(fmt::format("PRAGMA foreign_keys = OFF; DROP TABLE \"{}\"", table));
}

}  // namespace db::plan_rows
