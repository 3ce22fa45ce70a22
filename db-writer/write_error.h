// The error of every plan write, preview and write-open.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "sqlite/sqlite.h"

namespace db {

// `Invalid` carries a finished message ("bill 3 not found", "bad month: x");
// `Sqlite` carries the database library's error unchanged. The front end
// matches the shown texts word for word.
struct WriteError {
  enum class Kind { Invalid, Sqlite };
  Kind kind = Kind::Invalid;
  std::string message;  // the finished message, or the database's own text

  static WriteError invalid(std::string msg) { return WriteError{Kind::Invalid, std::move(msg)}; }
  static WriteError sqlite(const sqlite::Error& e) { return WriteError{Kind::Sqlite, e.message}; }

  bool is_invalid() const { return kind == Kind::Invalid; }
  // "invalid: {}" or "sqlite: {}".
  std::string text() const { return (kind == Kind::Invalid ? "invalid: " : "sqlite: ") + message; }
};

template <typename T>
using WriteResult = std::expected<T, WriteError>;

// Lifts a database-layer result into a write result.
template <typename T>
WriteResult<T> from_sqlite(sqlite::Result<T>&& r) {
  if (!r) return std::unexpected(WriteError::sqlite(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace db
