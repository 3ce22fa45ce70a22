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
//
// The writers check what they store before they write, in their own words;
// a constraint of the schema that fires all the same (a reference, a
// uniqueness, a CHECK or NOT NULL the checks missed) is still the user's
// input refused, so `sqlite` turns it into an Invalid sentence here, at the
// one place database errors enter the writers, never the database's text.
//
// `ask` says what the page may do about a refusal, set where the refusal is
// made and carried as it is to the command's answer (never found again in
// the text, which may hold a label the user typed): most refusals are plain;
// a change that would undo something the user set waits for a confirmation;
// a budget too small for the cards' minimums has a treatment of its own.
struct WriteError {
  // `Refusal` carries a whole sentence for the user about the plan file
  // itself (a full disk, a file of another user), shown without a prefix.
  enum class Kind { Invalid, Sqlite, Refusal };
  enum class Ask { Nothing, ConfirmRequired, BudgetBelowMinimum };
  Kind kind = Kind::Invalid;
  std::string message;  // the finished message, or the database's own text
  Ask ask = Ask::Nothing;
  int code = 0;  // Sqlite: the library's extended result code

  static WriteError invalid(std::string msg) { return WriteError{Kind::Invalid, std::move(msg)}; }
  // An Invalid refusal that the same call with its confirmation flag set
  // would not meet.
  static WriteError confirm_required(std::string msg) {
    return WriteError{Kind::Invalid, std::move(msg), Ask::ConfirmRequired};
  }
  static WriteError budget_below_minimum(std::string msg) {
    return WriteError{Kind::Invalid, std::move(msg), Ask::BudgetBelowMinimum};
  }
  static WriteError sqlite(const sqlite::Error& e);
  static WriteError refusal(std::string sentence) { return WriteError{Kind::Refusal, std::move(sentence)}; }

  bool is_invalid() const { return kind == Kind::Invalid; }
  bool is_refusal() const { return kind == Kind::Refusal; }
  // "invalid: {}", "sqlite: {}", or a refusal's sentence as it is.
  std::string text() const {
    if (kind == Kind::Refusal) return message;
    return (kind == Kind::Invalid ? "invalid: " : "sqlite: ") + message;
  }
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
