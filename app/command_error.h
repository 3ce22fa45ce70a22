// The rejection record of every command and the one way a command settles
// its call. The front end reads `code` to pick a special treatment, words
// its message from what the refusal is about (`rule`, `field`, `kind`,
// `figures`: db::RefusalFields) and shows `detail` only for a refusal it has
// no words of its own for, so all of them are part of its interface.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "app/app.h"
#include "db-writer/db_writer.h"

namespace app {

// The code of a rejection is set where the refusal is made (a writer's
// db::WriteError::Ask) and carried here as it is; it is never read back out
// of the text, which may hold a label or a month the user typed.
struct CommandError {
  // A plain error: code "error".
  CommandError(std::string detail_text) : detail(std::move(detail_text)) {}  // NOLINT: a text is a plain error
  // A plain error about what `fields` say.
  CommandError(std::string detail_text, db::RefusalFields fields)
      : detail(std::move(detail_text)), about(std::move(fields)) {}
  CommandError(std::string code_text, std::string detail_text)
      : code(std::move(code_text)), detail(std::move(detail_text)) {}

  // "confirm_required", "budget_below_minimum" or "error".
  std::string code = "error";
  // The whole message with every layer's prefix, unchanged.
  std::string detail;
  // What the refusal is about, set where it was made; answered beside
  // `code` and `detail` as `rule`, `field`, `kind` and `figures` (each only
  // when set).
  db::RefusalFields about;

  // The same refusal behind "{command}: " (command_failure).
  CommandError behind(std::string_view command) &&;

  // The same code, text and fields; a text alone is a plain error.
  bool operator==(const CommandError&) const = default;
};

// A refusal of the body reader or of a work's own check as the writers word
// theirs: "invalid: " before the sentence, the fields kept.
CommandError invalid_refusal(CommandError error);

// A failure of the system, not of the call's input (the database, the plan
// loader, a file or folder of the program's own): `detail` as it is, with
// the rule "system", which the page shows as such whatever its words.
CommandError system_failure(std::string detail);

// "{key} required", about `key`: the refusal of a required field or
// argument that is not given, one sentence at every door.
CommandError required_refusal(std::string_view key);

// The code of a writer's refusal.
std::string_view command_error_code(db::WriteError::Ask ask);

// A writer's refusal behind `detail` (its text with the layers' prefixes)
// with the writer's code and what its refusal is about. A refusal of a body
// field (db::WriteError::field_refusal) is its sentence bare instead, the one
// form every door answers a field in, whatever prefix the door puts before
// its other refusals.
CommandError command_error_of(const db::WriteError& error, std::string detail);
// The same with the code "error", whatever the writer asks.
CommandError plain_error_of(const db::WriteError& error, std::string detail);
// A refusal as a writer's Invalid one, with its fields.
db::WriteError write_error_of(CommandError error);

nlohmann::json command_error_to_json(CommandError error);

// What a command hands back: its answer, or its error already turned into the
// JSON value the call is rejected with.
struct Rejected {
  nlohmann::json value;
};
using CommandResult = std::variant<nlohmann::json, Rejected>;

inline CommandResult reject(CommandError error) { return Rejected{command_error_to_json(std::move(error))}; }
inline CommandResult reject_message(std::string message) { return reject(CommandError(std::move(message))); }

// Settles the call: an answer as JSON text with sorted keys (a -0.0 in it
// written as 0.0), a rejection as its JSON value. A value the writer cannot write rejects with the writer's
// own text as a failure of the system (system_failure).
void respond_with_value(const Responder& respond, CommandResult result);

// For answers that are already JSON text (the projection answer is streamed
// straight into text rather than built as a tree).
void respond_with_text(const Responder& respond, std::string json_text);

}  // namespace app
