/*
 * Small helpers that let upgrade steps run SQL and read simple answers as WriteResults. Statements
 * that return nothing go through run or run_script; the readers share `prepared`, then step the
 * statement themselves. Database errors are turned into WriteErrors on the way out, so a step can
 * pass a failure straight on.
 */
#include "db-writer/upgrade_sql.h"

namespace migrate::upgrade_sql {

namespace {
// T cannot be deduced from the argument, so callers with a value to return name their type.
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

// Collects the first column of every row before returning, in the query's order, so the caller can
// change the same table while walking the list. No rows gives an empty list, not an error.
db::WriteResult<std::vector<std::int64_t>> ids(sqlite::Connection& conn, std::string_view sql,
                                               const std::vector<sqlite::Value>& params) {
  auto stmt = prepared(conn, sql, params);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<std::int64_t> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return sql_error<std::vector<std::int64_t>>(row.error());
    if (!*row) break;
    auto id = stmt->get_int(0);
    if (!id) return sql_error<std::vector<std::int64_t>>(id.error());
    out.push_back(*id);
  }
  return out;
}

// Reads the first column of the first row and ignores further rows; nullopt means the query found
// none.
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

// The name is compared case-sensitively, as stored in sqlite_master. nullopt means there is no
// such table.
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

}  // namespace migrate::upgrade_sql
