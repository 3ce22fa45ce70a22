#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/command_error.h"
#include "db-loader/db_loader.h"
#include "sqlite/sqlite.h"

namespace app {
namespace {

// A rejection of a command that met the plan file held by another program:
// a CommandError that says what else it is about keeps that; any other, and
// the database's failure itself (rule "system"), gains the rule "plan_busy".
// A plain text stays as it is.
std::string busy_rejection(std::string text) {
  nlohmann::json rejection = nlohmann::json::parse(text, nullptr, false);
  if (!rejection.is_object()) return text;
  if (rejection.contains("rule") && rejection["rule"] != db::kSystemFailureRule) return text;
  rejection["rule"] = "plan_busy";
  return rejection.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A rejection of a command that met a plan file of a newer version: it
// gains the rule "plan_newer" and the two versions, so the page words it and
// offers no "Try again" without reading the sentence. A plain text stays as
// it is.
std::string newer_plan_rejection(std::string text, const loader::NewerPlanWatch::Met& met) {
  nlohmann::json rejection = nlohmann::json::parse(text, nullptr, false);
  if (!rejection.is_object()) return text;
  rejection["rule"] = "plan_newer";
  rejection["figures"] = {{"found", met.found}, {"supported", met.supported}};
  return rejection.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void dispatch(Host& host, std::string_view name, const nlohmann::json& args, Responder respond) {
  const auto& table = command_table();
  auto it = table.find(name);
  if (it == table.end()) {
    // The name comes from the caller and may hold any bytes; the rejection
    // must still be valid JSON text. A name no command has is the caller's
    // mistake, never the user's: a failure of the system.
    respond(Reply{false, command_error_to_json(system_failure(fmt::format("Command {} not found", name)))
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
    return;
  }
  // A failure met because another program held the plan file passes once it
  // lets go: its rejection says so by its rule, "plan_busy", which the page
  // reads (to try again at start-up) instead of the database's words.
  sqlite::BusyWatch busy;
  loader::NewerPlanWatch newer;
  it->second.run(host, args, [met = busy.met, newer = newer.met, respond = std::move(respond)](Reply reply) {
    if (!reply.ok && newer->has_value()) {
      reply.json = newer_plan_rejection(std::move(reply.json), **newer);
    } else if (!reply.ok && *met) {
      reply.json = busy_rejection(std::move(reply.json));
    }
    respond(std::move(reply));
  });
}

}  // namespace app
