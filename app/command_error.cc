#include "app/command_error.h"

#include <exception>
#include <utility>

#include "app/startup/db_steps.h"

namespace app {
namespace {

// Zero is never negative in an answer: a -0.0 (a rounding of a value a
// crumb below zero, say) is written as 0.0, as the streamed answers write it.
void drop_negative_zero(nlohmann::json& value) {
  if (value.is_structured()) {
    for (auto& inner : value) drop_negative_zero(inner);
  } else if (value.is_number_float() && value.get<double>() == 0) {
    value = 0.0;
  }
}

// Writes a value as JSON text. Invalid UTF-8 in a text is the one failure
// the writer can meet; its message then becomes the rejection's detail.
std::variant<std::string, std::string> write_json(const nlohmann::json& value) {
  try {
    return std::variant<std::string, std::string>(std::in_place_index<0>, value.dump());
  } catch (const std::exception& e) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, e.what());
  }
}

}  // namespace

std::string_view command_error_code(db::WriteError::Ask ask) {
  switch (ask) {
    case db::WriteError::Ask::ConfirmRequired: return "confirm_required";
    case db::WriteError::Ask::BudgetBelowMinimum: return "budget_below_minimum";
    case db::WriteError::Ask::Nothing: break;
  }
  return "error";
}

CommandError command_error_of(const db::WriteError& error, std::string detail) {
  CommandError out(std::string(command_error_code(error.ask)), error.field_refusal ? error.message : std::move(detail));
  out.about = error.about;
  return out;
}

CommandError plain_error_of(const db::WriteError& error, std::string detail) {
  CommandError out = command_error_of(error, std::move(detail));
  out.code = "error";
  return out;
}

db::WriteError write_error_of(CommandError error) {
  return db::WriteError::invalid(std::move(error.detail), std::move(error.about));
}

CommandError CommandError::behind(std::string_view command) && {
  detail = command_failure(command, detail);
  return std::move(*this);
}

CommandError invalid_refusal(CommandError error) {
  error.detail = "invalid: " + error.detail;
  return error;
}

CommandError system_failure(std::string detail) { return CommandError(std::move(detail), db::system_failure_fields()); }

CommandError required_refusal(std::string_view key) {
  return CommandError(std::string(key) + " required", db::RefusalFields{"required", std::string(key)});
}

nlohmann::json command_error_to_json(CommandError error) {
  nlohmann::json j = nlohmann::json::object();
  j["code"] = std::move(error.code);
  j["detail"] = std::move(error.detail);
  auto& about = error.about;
  if (!about.rule.empty()) j["rule"] = std::move(about.rule);
  if (!about.field.empty()) j["field"] = std::move(about.field);
  if (!about.kind.empty()) j["kind"] = std::move(about.kind);
  if (!about.figures.empty()) j["figures"] = std::move(about.figures);
  return j;
}

void respond_with_value(const Responder& respond, CommandResult result) {
  const bool ok = std::holds_alternative<nlohmann::json>(result);
  nlohmann::json& value = ok ? std::get<nlohmann::json>(result) : std::get<Rejected>(result).value;
  drop_negative_zero(value);
  auto written = write_json(value);
  if (written.index() == 1) {
    // The writer's own message, a failure of the system, itself written
    // safely.
    nlohmann::json failure = command_error_to_json(system_failure(std::get<1>(written)));
    respond(Reply{false, failure.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
    return;
  }
  respond(Reply{ok, std::move(std::get<0>(written))});
}

void respond_with_text(const Responder& respond, std::string json_text) { respond(Reply{true, std::move(json_text)}); }

}  // namespace app
