/*
 * Turns SQLite rows into JSON objects whose value types are fixed by a column list, not by what
 * happens to be stored. typed_row walks the list and the row in step and gives up at the first
 * column that does not read; read_typed_record prepares, binds and steps a query for one id and
 * hands it the row it lands on.
 */
#include "db-writer/writers/typed_row.h"

#include <cmath>

namespace db {

sqlite::Result<nlohmann::json> typed_row(const sqlite::Statement& row, TypedColumns columns) {
  nlohmann::json out = nlohmann::json::object();
  // Columns are matched by position alone, so the list must follow the SELECT order: two swapped
  // TEXT columns would read without error and trade values.
  int index = 0;
  for (const auto& column : columns) {
    nlohmann::json& v = out[std::string(column.key)];
    switch (column.read) {
      case ColumnRead::Int: {
        auto r = row.get_int(index);
        if (!r) return std::unexpected(r.error());
        v = *r;
        break;
      }
      case ColumnRead::OptionalInt: {
        auto r = row.get_optional_int(index);
        if (!r) return std::unexpected(r.error());
        // A NULL keeps its key with a null value, so the record has the same keys for every row.
        v = *r ? nlohmann::json(**r) : nlohmann::json(nullptr);
        break;
      }
      case ColumnRead::Text: {
        auto r = row.get_text(index);
        if (!r) return std::unexpected(r.error());
        v = std::move(*r);
        break;
      }
      case ColumnRead::OptionalText: {
        auto r = row.get_optional_text(index);
        if (!r) return std::unexpected(r.error());
        v = *r ? nlohmann::json(std::move(**r)) : nlohmann::json(nullptr);
        break;
      }
      case ColumnRead::Number: {
        auto r = row.get_float(index);
        if (!r) return std::unexpected(r.error());
        v = std::isfinite(*r) ? nlohmann::json(*r) : nlohmann::json(nullptr);
        break;
      }
    }
    ++index;
  }
  return out;
}

WriteResult<nlohmann::json> read_typed_record(sqlite::Connection& conn, std::string_view sql, std::int64_t id,
                                              TypedColumns columns, RowKind kind) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(not_found(kind, id));
  if (auto b = stmt->bind_all({id}); !b) return std::unexpected(not_found(kind, id));
  auto more = stmt->step();
  if (!more || !*more) return std::unexpected(not_found(kind, id));
  auto record = typed_row(*stmt, columns);
  if (!record) return std::unexpected(not_found(kind, id));
  return std::move(*record);
}

}  // namespace db
