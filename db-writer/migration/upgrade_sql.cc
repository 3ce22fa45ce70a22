/*
 * Runs the SQL of the upgrade steps and turns SQLite failures into WriteErrors. The readers share
 * one path: prepare, bind the parameters by position, step, then take column 0, with a failure at
 * any point returned at once. Nothing here opens or ends a transaction, so what ran before a
 * failure stays in place until the caller rolls back. Clearing the rows that hang off bills builds
 * on the same parts: it reads the schema first and changes rows only when that reading is done.
 */
#include "db-writer/migration/upgrade_sql.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cctype>

namespace migrate::upgrade_sql {

namespace {
// The result type cannot be deduced from the error, so a caller that returns a value names it; the
// default serves functions that return nothing.
template <typename T = void>
db::WriteResult<T> sql_error(const sqlite::Error& e) {
  return std::unexpected(db::WriteError::sqlite(e));
}

db::WriteResult<sqlite::Statement> prepared(sqlite::Connection& conn, std::string_view sql,
                                            const std::vector<sqlite::Value>& params) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return sql_error<sqlite::Statement>(stmt.error());
  if (auto b = stmt->bind_all(params); !b) return sql_error<sqlite::Statement>(b.error());
  return std::move(*stmt);
}
}  // namespace

db::WriteResult<void> run(sqlite::Connection& conn, std::string_view sql, const std::vector<sqlite::Value>& params) {
  return db::from_sqlite(conn.execute(sql, params));
}

db::WriteResult<void> run_script(sqlite::Connection& conn, std::string_view sql) {
  return db::from_sqlite(conn.exec(sql));
}

db::WriteResult<std::vector<std::int64_t>> ids(sqlite::Connection& conn, std::string_view sql,
                                               const std::vector<sqlite::Value>& params) {
  auto stmt = prepared(conn, sql, params);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<std::int64_t> out;
  for (;;) {
    // Two separate tests: the result itself is false on a database error, the value inside it is
    // false after the last row.
    auto row = stmt->step();
    if (!row) return sql_error<std::vector<std::int64_t>>(row.error());
    if (!*row) break;
    auto id = stmt->get_int(0);
    if (!id) return sql_error<std::vector<std::int64_t>>(id.error());
    out.push_back(*id);
  }
  return out;
}

db::WriteResult<std::optional<std::int64_t>> first_int(sqlite::Connection& conn, std::string_view sql,
                                                       const std::vector<sqlite::Value>& params) {
  auto stmt = prepared(conn, sql, params);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return sql_error<std::optional<std::int64_t>>(row.error());
  if (!*row) return std::optional<std::int64_t>{};
  auto v = stmt->get_int(0);
  if (!v) return sql_error<std::optional<std::int64_t>>(v.error());
  return std::optional<std::int64_t>{*v};
}

db::WriteResult<std::optional<std::string>> table_sql(sqlite::Connection& conn, std::string_view table) {
  auto stmt = prepared(conn, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", {std::string(table)});
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return sql_error<std::optional<std::string>>(row.error());
  if (!*row) return std::optional<std::string>{};
  auto text = stmt->get_optional_text(0);
  if (!text) return sql_error<std::optional<std::string>>(text.error());
  return std::move(*text);
}

db::WriteResult<void> clear_bill_dependants(sqlite::Connection& conn, const std::vector<std::int64_t>& bill_ids) {
  if (bill_ids.empty()) return {};
  struct Reference {
    std::string table;
    std::string column;
    bool set_null = false;
  };
  std::vector<std::string> tables;
  {
    // The names are collected before the next queries start. A reference from bills to itself is
    // not looked for.
    auto stmt = prepared(conn, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'bills'", {});
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return sql_error(row.error());
      if (!*row) break;
      auto name = stmt->get_text(0);
      if (!name) return sql_error(name.error());
      tables.push_back(std::move(*name));
    }
  }
  std::vector<Reference> references;
  for (const auto& table : tables) {
    auto stmt = prepared(conn, "SELECT \"from\", on_delete FROM pragma_foreign_key_list(?1) WHERE \"table\" = 'bills'",
                         {table});
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return sql_error(row.error());
      if (!*row) break;
      auto column = stmt->get_text(0);
      if (!column) return sql_error(column.error());
      auto action = stmt->get_text(1);
      if (!action) return sql_error(action.error());
      std::string upper = *action;
      // The cast matters: toupper is undefined for a negative char.
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      references.push_back({table, std::move(*column), upper == "SET NULL"});
    }
  }
  // Ids 4 and 9 become "4, 9", so a CASCADE reference from a column bill_id ends in WHERE
  // "bill_id" IN (4, 9). The ids are integers and can stand in the text without quoting.
  const std::string id_list = fmt::format("{}", fmt::join(bill_ids, ", "));
  for (const auto& ref : references) {
    const std::string sql =
        ref.set_null
            ? fmt::format("UPDATE \"{0}\" SET \"{1}\" = NULL WHERE \"{1}\" IN ({2})", ref.table, ref.column, id_list)
            : fmt::format("DELETE FROM \"{}\" WHERE \"{}\" IN ({})", ref.table, ref.column, id_list);
    if (auto r = run_script(conn, sql); !r) return r;
  }
  return {};
}

}  // namespace migrate::upgrade_sql
