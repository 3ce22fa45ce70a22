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
using Work = WorkAnswer;

// The body is read field by field, and the writer is called only once the reader has accepted all
// of it. An empty object ends at the name check with "name required".
Work create_scenario(sqlite::Connection& conn, const json& body) {
  BodyReader in(body);
  auto name = in.text("name");
  if (!name) return std::unexpected(in.missing("name"));
  // An absent is_baseline becomes 0 here, so {"name": "a"} adds a plain scenario and leaves the
  // flags of the others as they were.
  scenarios::NewScenario scenario{.name = std::move(*name),
                                  .description = in.note("description"),
                                  .is_baseline = in.flag("is_baseline").value_or(0)};
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("create_scenario", scenarios::create_scenario(conn, scenario));
}

Work update_scenario(sqlite::Connection& conn, std::int64_t id, const json& body) {
  BodyReader in(body, Reading::Change);
  // An absent field must stay absent so that its column is kept. That is why is_baseline has no
  // value_or(0) as in create_scenario: with it, a bare rename of scenario 1 would ask to switch
  // the baseline off and be refused. The clearable read tells null, which empties the description,
  // from a field left out.
  scenarios::ScenarioUpdate change{
      .name = in.text("name"), .description = in.note_clearable("description"), .is_baseline = in.flag("is_baseline")};
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("update_scenario", scenarios::update_scenario(conn, id, change));
}

Work create_switch(sqlite::Connection& conn, const json& body) {
  BodyReader in(body);
  auto from = in.integer("from_scenario_id");
  auto to = in.integer("to_scenario_id");
  if (!to) return std::unexpected(in.missing("to_scenario_id"));
  auto month = in.text("switch_month");
  if (!month) return std::unexpected(in.missing("switch_month"));
  // The month is passed on as typed, and its form is judged in the writer: "2031-07" comes back as
  // "2031-07-01", while "2031/07" is refused with that text quoted. A from_scenario_id left out is
  // stored as null.
  scenarios::NewScenarioSwitch change{.from_scenario_id = from,
                                      .to_scenario_id = *to,
                                      .switch_month = std::move(*month),
                                      .sandbox_session_id = in.integer("sandbox_session_id"),
                                      .notes = in.note("notes")};
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("create_scenario_switch", scenarios::create_scenario_switch(conn, change));
}

Work update_switch(sqlite::Connection& conn, std::int64_t id, const json& body) {
  // A switch stays in the plan or session it was made in, so
  // `sandbox_session_id` is not read (and so refused).
  BodyReader in(body, Reading::Change);
  // Null can empty from_scenario_id and notes. The target and the month have no clearing read, in
  // line with create_switch, which requires both.
  scenarios::ScenarioSwitchUpdate change{.from_scenario_id = in.integer_clearable("from_scenario_id"),
                                         .to_scenario_id = in.integer("to_scenario_id"),
                                         .switch_month = in.text("switch_month"),
                                         .notes = in.note_clearable("notes")};
  // The check has to follow the last read, since a field nobody has read by then counts as
  // unknown, and it has to precede the write, so that a refused body changes nothing.
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("update_scenario_switch", scenarios::update_scenario_switch(conn, id, change));
}

}  // namespace

// Creates and updates go through the body readers above, while deletes and lists have no body and
// are bound straight to the writer and loader functions. The text given to arg::id is the key
// looked up in the call's arguments.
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
      command<loader::list_switches>("list_switches", kRead,
                                     arg::optional_record_id("sandboxId", db::RowKind::SandboxSession)),
  };
}

}  // namespace app
