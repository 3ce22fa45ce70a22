// Failures of the read-only scenario, switch, one-time, milestone and
// settings reads; their rows are checked with the writes they follow.
#include <gtest/gtest.h>

#include "app/commands/plan_item_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::PlanItemCommandTest;

using PlanItemReads = PlanItemCommandTest;

// The version test runs over this list with no arguments, so a command added here must accept an
// empty argument object.
const char* const kReads[] = {"get_settings",         "list_scenarios",         "list_switches",
                              "list_one_time_income", "list_one_time_expenses", "list_milestones"};

// A reply without a `detail` gives an empty string, so the comparison fails with a readable
// message instead of an exception.
std::string detail_of(const Reply& r) { return json::parse(r.json).value("detail", ""); }

// Reads the version again after the loop: a read that upgraded the file on opening would still
// leave a trace there, even if its reply was a refusal.
TEST_F(PlanItemReads, AnOlderFileIsRefusedAndNotUpgraded) {
  set_schema_version(7);
  for (const char* name : kReads) {
    SCOPED_TRACE(name);
    auto r = call(name, json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(detail_of(r), db::not_updated_text(path_));
  }
  EXPECT_EQ(schema_version(), 7);
}

TEST_F(PlanItemReads, AFailingStatementNamesTheCommand) {
  // Session 3 must exist, or a call with `sandboxId` 3 could fail on the session before it reached
  // the dropped table.
  add_rows("sandbox_sessions", {{"id", 3}, {"label", "what if"}});
  // `scenario_switches` goes before `scenarios`, whose ids its rows hold.
  for (const char* table :
       {"user_settings", "scenario_switches", "one_time_income", "one_time_expenses", "milestones", "scenarios"}) {
    drop_table(table);
  }
  const std::pair<const char*, const char*> cases[] = {
      {"get_settings", "user_settings"},
      {"list_scenarios", "scenarios"},
      {"list_switches", "scenario_switches"},
      {"list_one_time_income", "one_time_income"},
      {"list_one_time_expenses", "one_time_expenses"},
      {"list_milestones", "milestones"},
  };
  for (const auto& [name, table] : cases) {
    SCOPED_TRACE(name);
    // Asks the command table which arguments a command takes, so only those with a `sandboxId` key
    // run twice, live and in a session. `list_one_time_income` therefore has to give the same
    // message on both paths.
    const auto& keys = app::command_table().at(name).keys;
    const bool takes_session = std::find(keys.begin(), keys.end(), "sandboxId") != keys.end();
    for (const json& args : {json::object(), json{{"sandboxId", 3}}}) {
      if (args.contains("sandboxId") && !takes_session) continue;
      auto r = call(name, args);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(detail_of(r), std::string(name) + ": sqlite: no such table: " + table);
    }
  }
}

// A number sent as text is refused, not converted: "1" does not select session 1.
TEST_F(PlanItemReads, ASandboxIdMustBeAnInteger) {
  for (const char* name : {"list_switches", "list_one_time_income", "list_one_time_expenses"}) {
    auto r = call(name, {{"sandboxId", "1"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(json::parse(r.json)["detail"], std::string(name) + ": sandboxId must be a whole number");
  }
}

}  // namespace
}  // namespace app
