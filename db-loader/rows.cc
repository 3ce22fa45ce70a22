// The row lister behind the list commands: rows as stored, keyed by column
// name, each value converted by its storage class in that row.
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

}  // namespace

LoadResult<nlohmann::json> row_to_json(const sqlite::Statement& stmt, const std::vector<std::string>& column_names) {
  sqlite3_stmt* st = stmt.handle();
  auto row = nlohmann::json::object();
  for (std::size_t i = 0; i < column_names.size(); ++i) {
    int col = static_cast<int>(i);
    nlohmann::json value;  // null for NULL and BLOB
    switch (sqlite3_column_type(st, col)) {
      case SQLITE_INTEGER: value = static_cast<std::int64_t>(sqlite3_column_int64(st, col)); break;
      case SQLITE_FLOAT: {
        double d = sqlite3_column_double(st, col);
        if (std::isfinite(d)) value = d;
        break;
      }
      case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        int n = sqlite3_column_bytes(st, col);
        value = sanitize_utf8(std::string_view(p != nullptr ? p : "", static_cast<std::size_t>(n)));
        break;
      }
      default: break;
    }
    // A repeated column name keeps the later column's value.
    row[column_names[i]] = std::move(value);
  }
  return row;
}

LoadResult<nlohmann::json> query_rows_json(sqlite::Connection& conn, std::string_view sql,
                                           const std::vector<sqlite::Value>& params) {
  LOADER_TRY(st, conn.prepare(sql));
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(st.column_count()));
  for (int i = 0; i < st.column_count(); ++i) names.push_back(st.column_name(i));
  LOADER_CHECK(st.bind_all(params));
  auto rows = nlohmann::json::array();
  while (true) {
    LOADER_TRY(more, st.step());
    if (!more) break;
    LOADER_TRY(row, row_to_json(st, names));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace loader
