/*
 * Runs the scenario and switch commands by name against a small seeded plan and compares both
 * their JSON answers and the stored rows. The fixture seeds three scenarios, a session and one
 * live switch, and the tests rely on those ids: the next scenario created is 4 and the next switch
 * is 2. One table covers refusals and another the baseline flag, with the file rebuilt between the
 * flag cases. The remaining tests follow records through create, list, update and delete, and end
 * with a projection that shows what a switch does to the months.
 */
#include <gtest/gtest.h>

#include "app/commands/plan_item_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::PlanItemCommandTest;
using testing_support::Refusal;

// Two scenarios start out flagged, 1 and 3, and the lower id is the one that acts as the baseline.
// This lets the tests tell the baseline itself from a scenario that merely carries a flag.
class ScenarioCommands : public PlanItemCommandTest {
 protected:
  // Scenario 1 is the fresh file's baseline "Current".
  void SetUp() override {
    // The base set-up has to run first, because the rows below are added to the file it prepares.
    PlanItemCommandTest::SetUp();
    // The flag of 2 is put in as a raw row because create_scenario and update_scenario refuse that
    // value.
    add_rows("scenarios", json::parse(R"([
        {"id": 2, "name": "Sabbatical", "is_baseline": 0},
        {"id": 3, "name": "Also baseline", "is_baseline": 2}
      ])"));
    add_rows("sandbox_sessions", json::parse(R"({"id": 1, "label": "Try"})"));
    // With no sandbox_session_id the switch belongs to the live plan, so it shows up in
    // list_switches with and without a session.
    add_rows("scenario_switches", json::parse(R"(
        {"id": 1, "from_scenario_id": 1, "to_scenario_id": 2, "switch_month": "2027-01-01"}
      )"));
  }

  // [id, is_baseline] of every scenario.
  json flags() {
    // Starting from an array rather than a default json value makes an empty table compare as []
    // and not as null.
    json out = json::array();
    for (const auto& r : rows("scenarios")) out.push_back({r["id"], r["is_baseline"]});
    return out;
  }
};

TEST_F(ScenarioCommands, RefusalsAreExactAndWriteNothing) {
  // A valid month, so that in the cases using it the refusal can come only from the other fields.
  const json month = "2031-07";
  // The texts show which step refuses. A null body reaches the reader ("body must be an object"),
  // while a missing body key is already refused as an argument ("create_scenario: body required").
  // Refusals from the writer carry "invalid:", and a bad month is quoted untrimmed, hence the two
  // spaces before 2031-7. Scenario 3 cannot be deleted although 1 is the acting baseline, since
  // its flag of 2 counts as set. The refused flag change on scenario 1 also carries a new name,
  // which must not be stored either.
  expect_refusals({
      {"create_scenario", {{"body", json::object()}}, "name required"},
      {"create_scenario", {{"body", {{"name", 5}}}}, "name must be text"},
      {"create_scenario", {{"body", nullptr}}, "body must be an object"},
      {"create_scenario", json::object(), "create_scenario: body required"},
      {"update_scenario",
       {{"scenarioId", 99}, {"body", {{"name", "x"}}}},
       "update_scenario: invalid: scenario 99 not found"},
      {"update_scenario",
       {{"scenarioId", "2"}, {"body", json::object()}},
       "update_scenario: scenarioId must be a whole number"},
      // The baseline flag is a yes or no: 0, 1, false or true.
      {"create_scenario", {{"body", {{"name", "a"}, {"is_baseline", 1.0}}}}, "is_baseline must be true or false"},
      {"create_scenario", {{"body", {{"name", "a"}, {"is_baseline", "1"}}}}, "is_baseline must be true or false"},
      {"create_scenario", {{"body", {{"name", "a"}, {"is_baseline", 2}}}}, "is_baseline must be true or false"},
      {"update_scenario", {{"scenarioId", 2}, {"body", {{"is_baseline", 2}}}}, "is_baseline must be true or false"},
      // Every projection starts in the baseline (the lowest id flagged).
      {"update_scenario",
       {{"scenarioId", 1}, {"body", {{"is_baseline", 0}, {"name", "Renamed"}}}},
       "update_scenario: invalid: the baseline scenario stays the baseline"},
      {"delete_scenario",
       {{"scenarioId", 1}},
       "delete_scenario: invalid: Cannot delete the baseline scenario. Set another as baseline first."},
      {"delete_scenario",
       {{"scenarioId", 3}},
       "delete_scenario: invalid: Cannot delete the baseline scenario. Set another as baseline first."},
      {"delete_scenario", {{"scenarioId", 99}}, "delete_scenario: invalid: scenario 99 not found"},
      {"create_scenario_switch", {{"body", json::object()}}, "to_scenario_id required"},
      {"create_scenario_switch",
       {{"body", {{"to_scenario_id", 3.0}, {"switch_month", month}}}},
       "to_scenario_id must be a whole number"},
      {"create_scenario_switch",
       {{"body", {{"to_scenario_id", 2}, {"switch_month", 202107}}}},
       "switch_month must be text"},
      {"create_scenario_switch",
       {{"body", {{"to_scenario_id", 2}, {"switch_month", "2031/07"}}}},
       "create_scenario_switch: invalid: bad switch_month: 2031/07"},
      {"create_scenario_switch",
       {{"body", {{"to_scenario_id", 2}, {"switch_month", " 2031-7 "}}}},
       "create_scenario_switch: invalid: bad switch_month:  2031-7 "},
      {"create_scenario_switch",
       {{"body", {{"to_scenario_id", 99}, {"switch_month", month}}}},
       "create_scenario_switch: invalid: scenario 99 not found"},
      {"create_scenario_switch",
       {{"body", {{"to_scenario_id", 2}, {"from_scenario_id", 99}, {"switch_month", month}}}},
       "create_scenario_switch: invalid: scenario 99 not found"},
      {"create_scenario_switch",
       {{"body", {{"to_scenario_id", 2}, {"sandbox_session_id", 99}, {"switch_month", month}}}},
       "create_scenario_switch: invalid: sandbox_session 99 not found"},
      {"update_scenario_switch",
       {{"switchId", 99}, {"body", json::object()}},
       "update_scenario_switch: invalid: scenario_switch 99 not found"},
      {"update_scenario_switch",
       {{"switchId", 1}, {"body", {{"to_scenario_id", 99}}}},
       "update_scenario_switch: invalid: scenario 99 not found"},
      {"update_scenario_switch",
       {{"switchId", 1}, {"body", {{"switch_month", "31-07"}}}},
       "update_scenario_switch: invalid: bad switch_month: 31-07"},
      {"delete_scenario_switch", {{"switchId", 99}}, "delete_scenario_switch: invalid: scenario_switch 99 not found"},
  });
}

// Checks the flags of all scenarios after each call, not just of the one named. For example,
// setting scenario 2 turns [1,1], [2,0], [3,2] into [1,0], [2,1], [3,0], so the old form 2 is
// cleared as well. Clearing the flag of scenario 2, which is already 0, leaves the other two
// alone.
TEST_F(ScenarioCommands, BaselineFlagTakesZeroOneTrueOrFalse) {
  struct Case {
    std::string command;
    json args;
    json flags;  // [id, is_baseline] of every scenario afterwards
  };
  // Scenario 3's flag of 2 is a file's older form; other values are refused (see the refusals).
  const Case cases[] = {
      // Setting the flag on create clears the others first.
      {"create_scenario", {{"body", {{"name", "a"}, {"is_baseline", 1}}}}, {{1, 0}, {2, 0}, {3, 0}, {4, 1}}},
      {"create_scenario", {{"body", {{"name", "a"}, {"is_baseline", true}}}}, {{1, 0}, {2, 0}, {3, 0}, {4, 1}}},
      {"create_scenario", {{"body", {{"name", "a"}, {"is_baseline", false}}}}, {{1, 1}, {2, 0}, {3, 2}, {4, 0}}},
      {"create_scenario", {{"body", {{"name", "a"}, {"is_baseline", 0}}}}, {{1, 1}, {2, 0}, {3, 2}, {4, 0}}},
      {"create_scenario", {{"body", {{"name", "a"}}}}, {{1, 1}, {2, 0}, {3, 2}, {4, 0}}},
      // So does setting it on update, also on the baseline itself.
      {"update_scenario", {{"scenarioId", 2}, {"body", {{"is_baseline", 1}}}}, {{1, 0}, {2, 1}, {3, 0}}},
      {"update_scenario", {{"scenarioId", 2}, {"body", {{"is_baseline", true}}}}, {{1, 0}, {2, 1}, {3, 0}}},
      {"update_scenario", {{"scenarioId", 1}, {"body", {{"is_baseline", true}}}}, {{1, 1}, {2, 0}, {3, 0}}},
      // A flag beside the baseline's can be cleared; the baseline's own cannot (see the refusals).
      {"update_scenario", {{"scenarioId", 3}, {"body", {{"is_baseline", 0}}}}, {{1, 1}, {2, 0}, {3, 0}}},
      {"update_scenario", {{"scenarioId", 3}, {"body", {{"is_baseline", false}}}}, {{1, 1}, {2, 0}, {3, 0}}},
      {"update_scenario", {{"scenarioId", 2}, {"body", {{"is_baseline", 0}}}}, {{1, 1}, {2, 0}, {3, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    // Each case needs the seeded flags and the free id 4, so the file is rebuilt. Tearing down
    // first pairs with the SetUp that gtest has already run, and the last SetUp here is left for
    // gtest's own TearDown.
    TearDown();
    SetUp();
    auto record = answer(c.command, c.args);
    EXPECT_EQ(flags(), c.flags);
    // Create and update both answer with the whole scenario record of six fields, even when the
    // body named only one.
    EXPECT_EQ(record.size(), 6u) << record.dump();
  }
}

TEST_F(ScenarioCommands, TheOnlyBaselineCannotBeSwitchedOff) {
  // Without scenario 3 no second flag is left, so clearing scenario 1 would leave the plan with no
  // baseline at all.
  remove_rows("scenarios", {{"id", 3}});
  auto r = call("update_scenario", {{"scenarioId", 1}, {"body", {{"is_baseline", 0}}}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(json::parse(r.json)["detail"], "update_scenario: invalid: the baseline scenario stays the baseline");
  EXPECT_EQ(flags(), json({{1, 1}, {2, 0}}));
  // A projection starts in the baseline, so its success shows that the refused update left one in
  // place.
  EXPECT_TRUE(call("project", {{"req", {{"end_month", "2027-01"}}}}).ok);
  // Making another scenario the baseline is the way to move it.
  answer("update_scenario", {{"scenarioId", 2}, {"body", {{"is_baseline", 1}}}});
  // One call moves the flag: setting it on 2 clears it on 1, so there is no moment between calls
  // without a baseline.
  EXPECT_EQ(flags(), json({{1, 0}, {2, 1}}));
}

TEST_F(ScenarioCommands, ScenarioRoundTripThroughTheList) {
  auto created = answer("create_scenario", {{"body", {{"name", "A part-time"}, {"description", "part time"}}}});
  EXPECT_EQ(created["name"], "A part-time");
  EXPECT_EQ(created["is_baseline"], 0);
  EXPECT_EQ(created["description"], "part time");
  EXPECT_TRUE(created["updated_at"].is_string());
  const auto id = created["id"].get<std::int64_t>();
  // The rows come in id order: Current, Sabbatical, Also baseline, A part-time. Sorted by name
  // that is indexes 3, 2, 0, 1; "A part-time" precedes "Also baseline" because a space sorts
  // before a letter.
  EXPECT_EQ(answer("list_scenarios", json::object()),
            json::array({rows("scenarios")[3], rows("scenarios")[2], rows("scenarios")[0], rows("scenarios")[1]}))
      << "ordered by name";

  // An absent field keeps its column; null clears the description.
  auto updated =
      answer("update_scenario", {{"scenarioId", id}, {"body", {{"name", "Part time"}, {"description", nullptr}}}});
  EXPECT_EQ(updated["name"], "Part time");
  EXPECT_EQ(updated["description"], nullptr);
  auto listed = answer("list_scenarios", json::object());
  // The size is asserted before indexing, since [] on a non-const json array that is too short
  // would extend it with nulls instead of failing.
  ASSERT_EQ(listed.size(), 4u);
  // The new name moves the scenario in the list: Also baseline, Current, Part time, Sabbatical,
  // which puts it at index 2.
  EXPECT_EQ(listed[2]["name"], "Part time");
  expect_refused("update_scenario", {{"scenarioId", id}, {"body", json::array()}},
                 {{"code", "error"}, {"detail", "body must be an object"}});

  EXPECT_EQ(answer("delete_scenario", {{"scenarioId", id}}), nullptr);
  EXPECT_EQ(answer("list_scenarios", json::object()).size(), 3u);
  // The id is gone after the first delete, so a repeat is refused rather than passed over in
  // silence.
  EXPECT_EQ(call("delete_scenario", {{"scenarioId", id}}).ok, false);
}

TEST_F(ScenarioCommands, SwitchRoundTripLiveAndInASession) {
  auto live = answer("create_scenario_switch",
                     {{"body", {{"to_scenario_id", 2}, {"switch_month", "2031-07"}, {"notes", "move"}}}});
  // A month given without a day is stored as the first of that month.
  EXPECT_EQ(live["switch_month"], "2031-07-01");
  EXPECT_EQ(live["from_scenario_id"], nullptr);
  EXPECT_EQ(live["sandbox_session_id"], nullptr);
  // The answer has seven fields, with null for those the body left out.
  EXPECT_EQ(live.size(), 7u);
  // The session's switch is made after the live one but takes effect earlier, in 2030-02 against
  // 2031-07, so that the lists below can tell month order from id order.
  auto boxed = answer(
      "create_scenario_switch",
      {{"body",
        {{"to_scenario_id", 1}, {"from_scenario_id", 2}, {"switch_month", "2030-02"}, {"sandbox_session_id", 1}}}});
  EXPECT_EQ(boxed["sandbox_session_id"], 1);

  auto ids = [](const json& list) {
    json out = json::array();
    for (const auto& r : list) out.push_back(r["id"]);
    return out;
  };
  // These are copies of the json values, which can go straight into arguments and expected arrays.
  const auto live_id = live["id"], boxed_id = boxed["id"];
  EXPECT_EQ(ids(answer("list_switches", json::object())), json::array({1, live_id}));
  // A null sandboxId means the same as none: the live plan only.
  EXPECT_EQ(ids(answer("list_switches", {{"sandboxId", nullptr}})), json::array({1, live_id}));
  // A session sees the live switches together with its own, ordered by month: 2027-01 (id 1),
  // 2030-02 (the session's), 2031-07 (the live one).
  EXPECT_EQ(ids(answer("list_switches", {{"sandboxId", 1}})), json::array({1, boxed_id, live_id}));
  expect_refused("list_switches", {{"sandboxId", 7}},
                 json{{"code", "error"}, {"detail", "list_switches: invalid: sandbox_session 7 not found"}});

  // The session cannot be changed by an update (it takes none); null clears
  // the notes.
  expect_refused("update_scenario_switch", {{"switchId", live_id}, {"body", {{"sandbox_session_id", 1}}}},
                 json{{"code", "error"}, {"detail", "update_scenario_switch: unknown field: sandbox_session_id"}});
  auto moved = answer("update_scenario_switch",
                      {{"switchId", live_id}, {"body", {{"switch_month", "2032-01"}, {"notes", nullptr}}}});
  EXPECT_EQ(moved["switch_month"], "2032-01-01");
  EXPECT_EQ(moved["sandbox_session_id"], nullptr);
  EXPECT_EQ(moved["notes"], nullptr);
  // Index 1 is the same switch on both sides. The live list leaves out the session's switch, and
  // in the table that one has the highest id and so comes last.
  EXPECT_EQ(answer("list_switches", json::object())[1], rows("scenario_switches")[1]);

  EXPECT_EQ(answer("delete_scenario_switch", {{"switchId", live_id}}), nullptr);
  // Deleting the live switch leaves the session's own switch in place.
  EXPECT_EQ(ids(answer("list_switches", {{"sandboxId", 1}})), json::array({1, boxed_id}));
}

// The two switches touch scenario 2 from opposite sides: switch 1 leads to it and switch 2 leads
// away from it. Deleting the scenario removes the first, which would have no target left, and
// keeps the second with its from_scenario_id set to null.
TEST_F(ScenarioCommands, DeletingAScenarioTakesItsStreamsAndTheSwitchesToIt) {
  add_rows("scenario_switches", json::parse(R"(
      {"id": 2, "from_scenario_id": 2, "to_scenario_id": 1, "switch_month": "2028-01-01"}
    )"));
  add_rows("income_streams", json::parse(R"([
      {"id": 1, "scenario_id": 1, "label": "Pay", "amount": 3000, "frequency": "monthly", "start_month": "2026-01-01"},
      {"id": 2, "scenario_id": 2, "label": "Grant", "amount": 800, "frequency": "monthly",
       "start_month": "2027-01-01"}
    ])"));
  EXPECT_EQ(answer("delete_scenario", {{"scenarioId", 2}}), nullptr);
  auto streams = rows("income_streams");
  // Only the stream of scenario 1 is left; Grant belonged to the deleted scenario and went with
  // it.
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0]["id"], 1);
  auto switches = answer("list_switches", json::object());
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0]["id"], 2);
  EXPECT_EQ(switches[0]["from_scenario_id"], nullptr);
  EXPECT_EQ(switches[0]["to_scenario_id"], 1);
}

TEST_F(ScenarioCommands, ASwitchChangesTheActiveScenarioFromItsMonthOn) {
  // The seeded switch and the second flagged scenario are taken out, so that the switch made below
  // is the only one and scenario 1 the only baseline.
  remove_rows("scenario_switches");
  remove_rows("scenarios", {{"id", 3}});
  add_rows("accounts", json::parse(R"({"id": 1, "name": "Checking", "type": "checking", "current_balance": 0})"));
  // Both streams run from 2026-01 and pay into the same account, so a change in income during the
  // projected months can come only from the switch.
  add_rows("income_streams", json::parse(R"([
      {"id": 1, "scenario_id": 1, "label": "Pay", "amount": 3000, "frequency": "monthly", "start_month": "2026-01-01",
       "deposit_account_id": 1},
      {"id": 2, "scenario_id": 2, "label": "Grant", "amount": 800, "frequency": "monthly",
       "start_month": "2026-01-01", "deposit_account_id": 1}
    ])"));
  answer("create_scenario_switch", {{"body", {{"to_scenario_id", 2}, {"switch_month", "2026-08"}}}});
  auto months = project("2026-06", "2026-10")["months"];
  json seen = json::array();
  // The months are an object keyed by date, and its keys iterate in sorted order, which for this
  // date form is also the order in time.
  for (const auto& [month, m] : months.items()) {
    seen.push_back({month, m["active_scenario_id"], m["total_income"]});
  }
  // The switch month itself already belongs to the new scenario: July still has 3000 from scenario
  // 1, August has 800 from scenario 2. The amounts are never added to 3800, because only the
  // active scenario's stream counts.
  EXPECT_EQ(seen, json::parse(R"([["2026-06-01",1,3000.0],["2026-07-01",1,3000.0],["2026-08-01",2,800.0],
                                  ["2026-09-01",2,800.0],["2026-10-01",2,800.0]])"));
}

}  // namespace
}  // namespace app
