// The row reader, and the row lister behind the list commands: rows as
// stored, keyed by column name, each value converted by its storage class in
// that row.
#include <sqlite3.h>

#include <cmath>

#include "db-loader/db_loader.h"
#include "db-loader/read_util.h"

namespace loader {
namespace {

// Text columns are shown to the user as they are; bytes that are not UTF-8
// become U+FFFD so that the answer itself stays valid JSON.
std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = n != 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 0x2;
    if (ok && n > 1) {
      // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
      std::uint32_t cp = c & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

// The value by its storage class in this row; never fails.
nlohmann::json stored_value(sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: {
      double d = sqlite3_column_double(st, col);
      return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
    }
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      int n = sqlite3_column_bytes(st, col);
      return sanitize_utf8(std::string_view(p != nullptr ? p : "", static_cast<std::size_t>(n)));
    }
    default: return nullptr;  // NULL and BLOB
  }
}

nlohmann::json number_or_null(double d) { return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr); }

// A typed read of the layer turned into the column's JSON value; an optional
// read that finds NULL is null.
template <typename T, typename ToJson>
sqlite::Result<nlohmann::json> as_json(sqlite::Result<T>&& read, ToJson to_json) {
  if (!read) return std::unexpected(std::move(read.error()));
  if constexpr (requires { read->has_value(); }) {
    if (!read->has_value()) return nlohmann::json(nullptr);
    return to_json(std::move(**read));
  } else {
    return to_json(std::move(*read));
  }
}

sqlite::Result<nlohmann::json> column_value(const sqlite::Statement& row, int i, ColumnRead read) {
  auto plain = [](auto v) { return nlohmann::json(std::move(v)); };
  switch (read) {
    case ColumnRead::Stored: return stored_value(row.handle(), i);
    case ColumnRead::Int: return as_json(row.get_int(i), plain);
    case ColumnRead::OptionalInt: return as_json(row.get_optional_int(i), plain);
    case ColumnRead::Flag: return as_json(row.get_int(i), [](std::int64_t v) { return nlohmann::json(v != 0); });
    case ColumnRead::Text: return as_json(row.get_text(i), plain);
    case ColumnRead::OptionalText: return as_json(row.get_optional_text(i), plain);
    case ColumnRead::Number: return as_json(row.get_float(i), number_or_null);
    case ColumnRead::OptionalNumber: return as_json(row.get_optional_float(i), number_or_null);
  }
  return nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json read_row(const sqlite::Statement& row) {
  sqlite3_stmt* st = row.handle();
  auto out = nlohmann::json::object();
  const int n = sqlite3_column_count(st);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(st, i);
    out[name != nullptr ? name : ""] = stored_value(st, i);
  }
  return out;
}

sqlite::Result<nlohmann::json> read_row(const sqlite::Statement& row, std::span<const RowColumn> columns) {
  auto out = nlohmann::json::object();
  int i = 0;
  for (const auto& column : columns) {
    auto value = column_value(row, i++, column.read);
    if (!value) return std::unexpected(std::move(value.error()));
    out[std::string(column.key)] = std::move(*value);
  }
  return out;
}

LoadResult<nlohmann::json> query_rows_json(sqlite::Connection& conn, std::string_view sql,
                                           const std::vector<sqlite::Value>& params) {
  LOADER_TRY(st, conn.prepare(sql));
  LOADER_CHECK(st.bind_all(params));
  auto rows = nlohmann::json::array();
  while (true) {
    LOADER_TRY(more, st.step());
    if (!more) break;
    rows.push_back(read_row(st));
  }
  return rows;
}

}  // namespace loader
