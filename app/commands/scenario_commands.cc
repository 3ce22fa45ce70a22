// Scenarios and scenario switches: create, update, delete, and their lists.
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using nlohmann::json;
using Work = std::expected<json, std::string>;

// Only the name is required. A missing description is passed on empty, while a missing
// `is_baseline` becomes 0.
Work create_scenario(sqlite::Connection& conn, const json& body) {
  auto name = body_text(body, "name");
  if (!name) return std::unexpected(std::string("name required"));
  scenarios::NewScenario in{.name = std::move(*name),
                            .description = body_text(body, "description"),
                            .is_baseline = body_integer(body, "is_baseline").value_or(0)};
  // Returns `Work` because the function can refuse by itself, so the writer's result has to be
  // converted here, with the command's name for its errors.
  return writer_answer("create_scenario", scenarios::create_scenario(conn, in));
}

// Requires nothing, unlike create: each field goes to the writer as an optional. A missing
// `is_baseline` stays empty here and does not become 0, so the writer can tell "not sent" from a
// sent 0.
db::WriteResult<json> update_scenario(sqlite::Connection& conn, std::int64_t id, const json& body) {
  scenarios::ScenarioUpdate in{.name = body_text(body, "name"),
                               .description = body_text(body, "description"),
                               .is_baseline = body_integer(body, "is_baseline")};
  return scenarios::update_scenario(conn, id, in);
}

Work create_switch(sqlite::Connection& conn, const json& body) {
  // Not checked: a switch may be created without a scenario to come from.
  auto from = body_integer(body, "from_scenario_id");
  auto to = body_integer(body, "to_scenario_id");
  // The target is checked before the month: an empty body answers "to_scenario_id required", and
  // one with only to_scenario_id 2 answers "switch_month required".
  if (!to) return std::unexpected(std::string("to_scenario_id required"));
  auto month = body_text(body, "switch_month");
  if (!month) return std::unexpected(std::string("switch_month required"));
  scenarios::NewScenarioSwitch in{.from_scenario_id = from,
                                  .to_scenario_id = *to,
                                  .switch_month = std::move(*month),
                                  .sandbox_session_id = body_integer(body, "sandbox_session_id"),
                                  .notes = body_text(body, "notes")};
  return writer_answer("create_scenario_switch", scenarios::create_scenario_switch(conn, in));
}

// All four fields are optional, so a body with only notes is accepted and the other three reach
// the writer empty.
db::WriteResult<json> update_switch(sqlite::Connection& conn, std::int64_t id, const json& body) {
  // A switch stays in the plan or session it was made in, so
  // `sandbox_session_id` is not read.
  scenarios::ScenarioSwitchUpdate in{.from_scenario_id = body_integer(body, "from_scenario_id"),
                                     .to_scenario_id = body_integer(body, "to_scenario_id"),
                                     .switch_month = body_text(body, "switch_month"),
                                     .notes = body_text(body, "notes")};
  return scenarios::update_scenario_switch(conn, id, in);
}

}  // namespace

// Each row ties a command name to its function, its access and its arguments. The arguments stand
// in the order of the function's parameters after the connection, so `arg::id` comes before
// `arg::body` for the updates. The names given to `writer_answer` above repeat those used here and
// have to change with them.
CommandRows scenario_commands() {
  constexpr auto kWrite = Access::Write;
  constexpr auto kRead = Access::Read;
  return {
      command<create_scenario>("create_scenario", kWrite, arg::body),
      command<update_scenario>("update_scenario", kWrite, arg::id("scenarioId"), arg::body),
      command<scenarios::delete_scenario>("delete_scenario", kWrite, arg::id("scenarioId")),
      command<create_switch>("create_scenario_switch", kWrite, arg::body),
      command<update_switch>("update_scenario_switch", kWrite, arg::id("switchId"), arg::body),
      command<scenarios::delete_scenario_switch>("delete_scenario_switch", kWrite, arg::id("switchId")),

      command<loader::list_scenarios>("list_scenarios", kRead),
      command<loader::list_switches>("list_switches", kRead, arg::optional_id("sandboxId")),
  };
}

}  // namespace app
