#include <gtest/gtest.h>

#include "app/commands/plan_item_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::PlanItemCommandTest;

class MilestoneCommands : public PlanItemCommandTest {
 protected:
  void SetUp() override {
    PlanItemCommandTest::SetUp();
    add_rows("sandbox_sessions", json::parse(R"([
        {"id": 1, "label": "Try"},
        {"id": 2, "label": "Other"}
      ])"));
    add_rows("milestones", json::parse(R"(
        {"id": 5, "label": "Retire", "planned_month": "2040-01-01", "sandbox_session_id": 1}
      )"));
  }
};

TEST_F(MilestoneCommands, RefusalsAreExactAndWriteNothing) {
  expect_refusals({
      {"create_milestone", {{"body", json::object()}}, "label required"},
      {"create_milestone", {{"body", {{"planned_month", "2031-06"}}}}, "label required"},
      {"create_milestone", {{"body", {{"label", "Move"}}}}, "planned_month required"},
      {"create_milestone", {{"body", {{"label", "Move"}, {"planned_month", 2031}}}}, "planned_month must be text"},
      {"create_milestone",
       {{"body", {{"label", "Move"}, {"planned_month", "June"}}}},
       "create_milestone: invalid: bad planned_month: June"},
      // The day is shown as sent, so it must be a day of the calendar.
      {"create_milestone",
       {{"body", {{"label", "Move"}, {"planned_month", "2031-06"}, {"planned_date", "someday"}}}},
       "planned_date must be a date (YYYY-MM-DD)"},
      {"update_milestone",
       {{"milestoneId", 5}, {"body", {{"planned_date", "2031-02-30"}}}},
       "planned_date must be a date (YYYY-MM-DD)"},
      {"create_milestone",
       {{"body", {{"label", "Move"}, {"planned_month", "2031-06"}, {"sandbox_session_id", 9}}}},
       "create_milestone: invalid: sandbox_session 9 not found"},
      {"update_milestone",
       {{"milestoneId", 9}, {"body", json::object()}},
       "update_milestone: invalid: milestone 9 not found"},
      {"update_milestone",
       {{"milestoneId", 5}, {"body", {{"planned_month", "2031/06"}}}},
       "update_milestone: invalid: bad planned_month: 2031/06"},
      {"update_milestone",
       {{"milestoneId", 5}, {"body", {{"sandbox_session_id", 9}}}},
       "update_milestone: invalid: sandbox_session 9 not found"},
      {"delete_milestone", {{"milestoneId", 9}}, "delete_milestone: invalid: milestone 9 not found"},
      {"delete_milestone", json::object(), "delete_milestone: milestoneId required"},
  });
}

TEST_F(MilestoneCommands, RoundTripThroughTheList) {
  // The month places the marker; the day is shown as sent, even when the two
  // disagree.
  auto created =
      answer("create_milestone",
             {{"body",
               {{"label", "Move"}, {"planned_month", "2031-06"}, {"planned_date", "2031-09-14"}, {"emoji", nullptr}}}});
  EXPECT_EQ(created.size(), 8u) << created.dump();
  EXPECT_EQ(created["planned_month"], "2031-06-01");
  EXPECT_EQ(created["planned_date"], "2031-09-14");
  EXPECT_EQ(created["emoji"], nullptr);
  EXPECT_EQ(created["notes"], nullptr);
  EXPECT_EQ(created["sandbox_session_id"], nullptr);
  const auto id = created["id"];
  auto other = answer("create_milestone",
                      {{"body", {{"label", "A"}, {"planned_month", "2031-06"}, {"planned_date", "2032-01-05"}}}});
  EXPECT_EQ(other["planned_month"], "2031-06-01");
  EXPECT_EQ(other["planned_date"], "2032-01-05");
  auto labels = [&] {
    json out = json::array();
    for (const auto& r : answer("list_milestones", json::object())) out.push_back(r["label"]);
    return out;
  };
  // By month, then label; session milestones are listed too.
  EXPECT_EQ(labels(), json::array({"A", "Move", "Retire"}));

  auto dated = answer("update_milestone", {{"milestoneId", id}, {"body", {{"planned_date", "2031-06-02"}}}});
  EXPECT_EQ(dated["planned_month"], "2031-06-01");
  EXPECT_EQ(dated["planned_date"], "2031-06-02");
  // Null clears the optional columns: the emoji, the notes and the date.
  auto noted = answer("update_milestone", {{"milestoneId", id}, {"body", {{"emoji", "🏠"}, {"notes", "keys"}}}});
  auto cleared = noted;
  cleared["emoji"] = nullptr;
  cleared["notes"] = nullptr;
  cleared["planned_date"] = nullptr;
  EXPECT_EQ(answer("update_milestone", {{"milestoneId", id},
                                        {"body", {{"emoji", nullptr}, {"notes", nullptr}, {"planned_date", nullptr}}}}),
            cleared);
  EXPECT_EQ(answer("list_milestones", json::object())[1], rows("milestones")[1]);

  EXPECT_EQ(answer("delete_milestone", {{"milestoneId", id}}), nullptr);
  EXPECT_EQ(labels(), json::array({"A", "Retire"}));
  EXPECT_EQ(json::parse(call("delete_milestone", {{"milestoneId", id}}).json)["detail"],
            "delete_milestone: invalid: milestone " + id.dump() + " not found");
}

// A session's milestone moves to another session, and null moves it back to
// the live plan, as a chart's session is cleared: one rule for the field.
TEST_F(MilestoneCommands, ASessionMilestoneMovesBetweenSessionsAndNullMovesItToTheLivePlan) {
  EXPECT_EQ(
      answer("update_milestone", {{"milestoneId", 5}, {"body", {{"sandbox_session_id", 2}}}})["sandbox_session_id"], 2);
  const json back = answer("update_milestone", {{"milestoneId", 5}, {"body", {{"sandbox_session_id", nullptr}}}});
  EXPECT_TRUE(back["sandbox_session_id"].is_null());
  EXPECT_EQ(back["label"], "Retire");
  EXPECT_TRUE(rows("milestones")[0]["sandbox_session_id"].is_null());
  // Deleting a session no longer takes it along.
  remove_rows("sandbox_sessions", {{"id", 2}});
  EXPECT_EQ(answer("list_milestones", json::object()).size(), 1u);

  const json chart = answer("create_chart", {{"body", {{"label", "Savings"}, {"sandbox_session_id", 1}}}});
  EXPECT_TRUE(answer("update_chart",
                     {{"chartId", chart["id"]}, {"body", {{"sandbox_session_id", nullptr}}}})["sandbox_session_id"]
                  .is_null());
}

// A milestone's date is read by the one day reader: blanks around it go and
// a one-digit month or day is written whole; a blank is no day.
TEST_F(MilestoneCommands, ItsDateIsReadAsEveryDayIs) {
  EXPECT_EQ(
      answer("update_milestone", {{"milestoneId", 5}, {"body", {{"planned_date", " 2040-1-8 "}}}})["planned_date"],
      "2040-01-08");
  const auto before = rows("milestones");
  EXPECT_EQ(
      json::parse(call("update_milestone", {{"milestoneId", 5}, {"body", {{"planned_date", "  "}}}}).json)["detail"],
      "planned_date must be a date (YYYY-MM-DD)");
  EXPECT_EQ(rows("milestones"), before);
}

}  // namespace
}  // namespace app
