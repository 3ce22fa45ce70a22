// Scenarios (alternative income plans, one of them the baseline) and the
// switches that change the active scenario from a month on.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db-writer/clearable.h"
#include "db-writer/write_error.h"
#include "sqlite/sqlite.h"

namespace scenarios {

struct NewScenario {
  std::string name;
  std::optional<std::string> description;
  // Stored as given; any non-zero value first clears every scenario's flag.
  std::int64_t is_baseline = 0;
};

// Absent fields keep their column; nothing can be cleared to null.
struct ScenarioUpdate {
  std::optional<std::string> name;
  db::Clearable<std::string> description;
  // Exactly 1 first clears every scenario's flag; other values are stored
  // without clearing.
  std::optional<std::int64_t> is_baseline;
};

struct NewScenarioSwitch {
  std::optional<std::int64_t> from_scenario_id;
  std::int64_t to_scenario_id = 0;
  std::string switch_month;  // any text parse_month accepts
  std::optional<std::int64_t> sandbox_session_id;
  std::optional<std::string> notes;
};

// A switch never moves between the live plan and a sandbox session, so an
// update carries no session.
struct ScenarioSwitchUpdate {
  db::Clearable<std::int64_t> from_scenario_id;
  std::optional<std::int64_t> to_scenario_id;
  std::optional<std::string> switch_month;
  db::Clearable<std::string> notes;
};

// {id, name, description, is_baseline, created_at, updated_at}; any failure of
// the read is "scenario {} not found". No transaction of its own.
db::WriteResult<nlohmann::json> get_scenario(sqlite::Connection& conn, std::int64_t id);
db::WriteResult<nlohmann::json> create_scenario(sqlite::Connection& conn, const NewScenario& in);
db::WriteResult<nlohmann::json> update_scenario(sqlite::Connection& conn, std::int64_t id, const ScenarioUpdate& in);

// {id, from_scenario_id, to_scenario_id, switch_month, sandbox_session_id,
// notes, created_at}; any failure of the read is "scenario_switch {} not
// found". No transaction of its own.
db::WriteResult<nlohmann::json> get_scenario_switch(sqlite::Connection& conn, std::int64_t id);
// Ids are checked by the foreign keys alone: one that names no row fails as
// Sqlite "FOREIGN KEY constraint failed".
db::WriteResult<nlohmann::json> create_scenario_switch(sqlite::Connection& conn, const NewScenarioSwitch& in);
db::WriteResult<nlohmann::json> update_scenario_switch(sqlite::Connection& conn, std::int64_t id,
                                                       const ScenarioSwitchUpdate& in);

// Deletes the scenario row; its live income streams and the switches to it
// go by the schema's cascades, switches from it keep their row with a null
// from_scenario_id. What-if sessions' streams stay: they move to another
// scenario first. A scenario whose flag is not 0 is refused. Runs on any
// write connection (the delete preview's in-memory copy included).
db::WriteResult<void> delete_scenario(sqlite::Connection& conn, std::int64_t id);
db::WriteResult<void> delete_scenario_switch(sqlite::Connection& conn, std::int64_t id);

}  // namespace scenarios
