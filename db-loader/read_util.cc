/*
 * Stands between raw SQLite columns and the engine's values. Readers use `probe_column` to build a
 * statement that fits the file's schema, prepare it with `prepare_bound`, and pass the stored
 * values through the converters here. Unknown frequencies and unreadable dates come back as
 * errors, while a NULL date or an out-of-range month becomes an empty optional.
 */
#include "db-loader/read_util.h"

#include <fmt/format.h>

namespace loader {

LoadResult<void> check_stored_frequency(std::string_view item, std::string_view frequency,
                                        std::span<const std::string_view> known) {
  for (auto name : known) {
    if (name == frequency) return {};
  }
  return std::unexpected(LoaderError::unknown_frequency(fmt::format("{}: \"{}\"", item, frequency)));
}

sqlite::Result<sqlite::Statement> prepare_bound(sqlite::Connection& conn, std::string_view sql,
                                                const std::vector<sqlite::Value>& params) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt;
  if (auto b = stmt->bind_all(params); !b) return std::unexpected(b.error());
  return stmt;
}

bool compiles(sqlite::Connection& conn, std::string_view sql) { return conn.prepare(sql).has_value(); }

// The result is pasted into a SELECT list, so a missing column reads as NULL and the later columns
// keep their positions.
std::string probe_column(sqlite::Connection& conn, std::string_view table, std::string_view column) {
  if (compiles(conn, fmt::format("SELECT {} FROM {} LIMIT 0", column, table))) return std::string(column);
  return "NULL";
}

LoadResult<engine::Date> parse_stored_date(const std::string& text) {
  auto d = engine::parse_date(text);
  if (!d) return std::unexpected(LoaderError::month_parse(d.error()));
  return *d;
}

LoadResult<std::optional<engine::Date>> parse_optional_date(const std::optional<std::string>& text) {
  if (!text) return std::optional<engine::Date>{};
  auto d = parse_stored_date(*text);
  if (!d) return std::unexpected(d.error());
  return std::optional<engine::Date>{*d};
}

// Differs from `parse_optional_date` in that the error already names the column and the text.
LoadResult<std::optional<engine::Date>> parse_pay_anchor_date(const std::optional<std::string>& text) {
  if (!text) return std::optional<engine::Date>{};
  auto d = engine::parse_date(*text);
  if (!d) return std::unexpected(LoaderError::month_parse(fmt::format("pay_anchor_date {}: {}", *text, d.error())));
  return std::optional<engine::Date>{*d};
}

// Both 0 and 13 come back empty rather than as an error.
std::optional<std::int64_t> month_of_year(std::optional<std::int64_t> stored) {
  if (stored && *stored >= 1 && *stored <= 12) return stored;
  return std::nullopt;
}

}  // namespace loader
