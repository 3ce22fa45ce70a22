// The error of every plan write, preview and write-open.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "sqlite/sqlite.h"

namespace db {

// What a refusal is about, as fields beside its sentence, so that no reader
// has to find them in its words (the page words its messages from these and
// never from the sentence, which may change, or hold what the user typed):
//   rule     the rule the input broke: "required", "too_long", "not_number",
//            "negative", "too_large", "not_found", "closed", ... (the page
//            words each by `refusalWords` of frontend/src/api/errors.ts, and
//            app/refusal_fields_test.cc makes each at a door);
//   field    the key of the body field or argument it is about, as sent
//            ("label", "series[0].source_id");
//   kind     the kind of record it names ("account", "bill", as
//            `row_kind_text` spells it);
//   figures  the numbers its message needs ({"most": 200}, {"id": 4},
//            {"count": 2}), and the month or uses it names ({"earliest":
//            "2026-06-01"}, the uses that keep an account from being closed).
// The helper that makes a refusal sets them (`check_label`, `not_found`, the
// body reader's reads), so a refusal made by a helper carries them at every
// door; an empty part is not answered. They are part of the page's interface.
struct RefusalFields {
  std::string rule{};
  std::string field{};
  std::string kind{};
  nlohmann::json figures = nlohmann::json::object();

  bool empty() const { return rule.empty() && field.empty() && kind.empty() && figures.empty(); }
  bool operator==(const RefusalFields&) const = default;
};

// The rule of a failure of the system rather than of what the user typed (a
// database that failed, a plan that cannot be loaded, a folder that cannot be
// made): set where the failure is made, so the page shows it as such,
// with its text, and never has to tell it from a refusal by its words.
inline constexpr std::string_view kSystemFailureRule = "system";
inline RefusalFields system_failure_fields() { return RefusalFields{std::string(kSystemFailureRule)}; }

// `Invalid` carries a finished message ("bill 3 not found", "bad month: x");
// `Sqlite` carries the database library's error unchanged, as a failure of
// the system (rule "system"). The front end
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
  int code = 0;           // Sqlite: the library's extended result code
  RefusalFields about{};  // Invalid: what the refusal is about
  // Invalid: a body field refused as the body reader refuses one (a field
  // not given, or blank), so every door answers it bare, in the reader's one
  // form, whichever check met it first; text() still says "invalid: ".
  bool field_refusal = false;

  static WriteError invalid(std::string msg, RefusalFields fields = {}) {
    return WriteError{Kind::Invalid, std::move(msg), Ask::Nothing, 0, std::move(fields)};
  }
  // An Invalid refusal that the same call with its confirmation flag set
  // would not meet.
  static WriteError confirm_required(std::string msg, RefusalFields fields = {}) {
    return WriteError{Kind::Invalid, std::move(msg), Ask::ConfirmRequired, 0, std::move(fields)};
  }
  static WriteError budget_below_minimum(std::string msg, RefusalFields fields = {}) {
    return WriteError{Kind::Invalid, std::move(msg), Ask::BudgetBelowMinimum, 0, std::move(fields)};
  }
  // Invalid "{field} required", about `field`: a field refusal, answered
  // bare as the body reader answers a field not given.
  static WriteError required(std::string_view field) {
    WriteError error = invalid(std::string(field) + " required", {"required", std::string(field)});
    error.field_refusal = true;
    return error;
  }
  // An Invalid failure of the system, not of the input (a plan that cannot
  // be loaded, a file that cannot be made): rule "system".
  static WriteError failure(std::string msg) { return invalid(std::move(msg), system_failure_fields()); }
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
