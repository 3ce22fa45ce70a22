/*
 * Runs the chart commands by name with JSON arguments and checks three things: the answer, the
 * exact refusal text and the rows left in the tables. The fixture adds a few rows with fixed ids
 * to a fresh file, and the tests name those ids directly. Refusals come from two places, the
 * reading of the body and the writer behind it, and the expected texts tell them apart. Tests that
 * change data then read the tables back, to show what else moved, such as the default flag of
 * another chart.
 */
#include <gtest/gtest.h>

#include "app/commands/plan_item_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::PlanItemCommandTest;

// The fresh file holds chart 1, "Net worth overview", the default, with one
// net-worth series.
class ChartCommands : public PlanItemCommandTest {
 protected:
  // The base SetUp has to run first, since it prepares the file the rows go into. The ids are
  // fixed because the tests rely on them: with charts 1 and 2 present, the next chart created is
  // expected to be 3.
  void SetUp() override {
    PlanItemCommandTest::SetUp();
    // Session 1 is the one that exists; the refusal cases use 9 as one that does not.
    add_rows("sandbox_sessions", json::parse(R"({"id": 1, "label": "Try"})"));
    // Chart 2 is not the default and has no series, so a test can change it without disturbing
    // chart 1, and a moved default flag shows up.
    add_rows("chart_configurations", json::parse(R"({"id": 2, "label": "Bills", "is_default": 0})"));
    // The account a series draws; a series of an account that does not exist is refused.
    add_rows("accounts", json::parse(R"({"id": 3, "name": "Cash", "type": "checking"})"));
  }

  // [id, is_default] of every chart.
  json defaults() {
    // Reduces each chart to a pair, so a fresh file gives [[1, 1], [2, 0]]. The pairs keep the
    // order of the rows, and the comparisons depend on that order.
    json out = json::array();
    for (const auto& r : rows("chart_configurations")) out.push_back({r["id"], r["is_default"]});
    return out;
  }
};

// Each entry is a command, its arguments and the whole expected message. A message without a
// prefix comes from reading the body; one starting with the command and "invalid:" comes from the
// writer, which runs only once the body has been read in full.
TEST_F(ChartCommands, RefusalsAreExactAndWriteNothing) {
  // These lists are compared as part of the message, so their order and spacing count as much as
  // the names.
  const std::string types = R"(["line", "bar", "stacked_area"])";
  const std::string series_types =
      R"(["account", "income_stream", "bill", "net_worth", "total_income", "total_expenses"])";
  // Two good series come before the bad one, "accounts" instead of "account", so the refusal has
  // to cover the whole chart and not just stop at the third series.
  const json three =
      json::array({{{"series_type", "bill"}}, {{"series_type", "net_worth"}}, {{"series_type", "accounts"}}});
  // Some entries sit on an edge. A source_id of 4.0 is refused although its value is whole, and
  // "Line" is refused because case counts. A wrong type inside the list is reported with its
  // position, as in series[1].label_override, but a missing field is reported by its bare name.
  // The entries that pair is_default 1 with session 9 join a good change to a bad one, where a
  // write done halfway would have taken the default from chart 1.
  expect_refusals({
      {"create_chart", {{"body", json::object()}}, "label required"},
      {"create_chart", {{"body", {{"label", 5}}}}, "label must be text"},
      {"create_chart", {{"body", {{"label", " \t"}}}}, "label required"},
      {"update_chart", {{"chartId", 2}, {"body", {{"label", ""}}}}, "label required"},
      {"create_chart", {{"body", {{"label", "Savings"}, {"chart_type", 5}}}}, "chart_type must be text"},
      {"create_chart", {{"body", {{"label", "a"}, {"is_default", 2}}}}, "is_default must be true or false"},
      {"create_chart",
       {{"body", {{"label", "Mix"}, {"series", {{{"series_type", "bill"}, {"source_id", 4.0}}}}}}},
       "series[0].source_id must be a whole number"},
      // A field of a series in the list is named with its series; the body
      // of add_chart_series is the series itself.
      {"create_chart",
       {{"body", {{"label", "C"}, {"series", {{{"series_type", "account"}, {"source_id", "x"}}}}}}},
       "series[0].source_id must be a whole number"},
      {"create_chart",
       {{"body",
         {{"label", "C"},
          {"series", {{{"series_type", "net_worth"}}, {{"series_type", "bill"}, {"label_override", 5}}}}}}},
       "series[1].label_override must be text"},
      {"create_chart",
       {{"body", {{"label", "C"}, {"series", {{{"series_type", "net_worth"}, {"show_sandbox_overlay", 2}}}}}}},
       "series[0].show_sandbox_overlay must be true or false"},
      {"add_chart_series",
       {{"chartId", 2}, {"body", {{"series_type", "account"}, {"source_id", "x"}}}},
       "source_id must be a whole number"},
      // The series are a list: one series on its own, or a text, is never
      // saved as no series.
      {"create_chart",
       {{"body", {{"label", "Mix"}, {"series", json::object({{"series_type", "bill"}})}}}},
       "series must be a list"},
      {"create_chart", {{"body", {{"label", "Mix"}, {"series", "net_worth"}}}}, "series must be a list"},
      // A bad series is reported before the missing label.
      {"create_chart", {{"body", {{"series", {{{"sort_order", 1}}}}}}}, "series_type required"},
      {"create_chart",
       {{"body", {{"label", "x"}, {"series", {{{"series_type", "bill"}}, 7}}}}},
       "series[1] must be an object"},
      {"create_chart",
       {{"body", {{"label", "Mix"}, {"chart_type", "pie"}}}},
       "create_chart: invalid: chart_type must be one of " + types},
      {"create_chart",
       {{"body", {{"label", "Mix"}, {"chart_type", "Line"}}}},
       "create_chart: invalid: chart_type must be one of " + types},
      {"create_chart",
       {{"body", {{"label", "Mix"}, {"series", three}}}},
       "create_chart: invalid: series_type must be one of " + series_types},
      {"create_chart",
       {{"body",
         {{"label", "Mix"}, {"is_default", 1}, {"sandbox_session_id", 9}, {"series", {{{"series_type", "bill"}}}}}}},
       "create_chart: invalid: sandbox_session 9 not found"},
      {"update_chart", {{"chartId", 8}, {"body", json::object()}}, "update_chart: invalid: chart 8 not found"},
      {"update_chart", {{"chartId", 2}, {"body", {{"is_default", 2}}}}, "is_default must be true or false"},
      {"update_chart",
       {{"chartId", 2}, {"body", {{"chart_type", "pie"}}}},
       "update_chart: invalid: chart_type must be one of " + types},
      {"update_chart",
       {{"chartId", 2}, {"body", {{"is_default", 1}, {"sandbox_session_id", 9}}}},
       "update_chart: invalid: sandbox_session 9 not found"},
      {"delete_chart", {{"chartId", 8}}, "delete_chart: invalid: chart 8 not found"},
      {"add_chart_series",
       {{"chartId", 99}, {"body", {{"series_type", "net_worth"}}}},
       "add_chart_series: invalid: chart 99 not found"},
      {"add_chart_series",
       {{"chartId", 2}, {"body", {{"series_type", "Bill"}}}},
       "add_chart_series: invalid: series_type must be one of " + series_types},
      {"add_chart_series", {{"chartId", 2}, {"body", json::array()}}, "body must be an object"},
      // A series of one record draws nothing without the record.
      {"add_chart_series", {{"chartId", 2}, {"body", {{"series_type", "account"}}}}, "source_id required"},
      {"add_chart_series",
       {{"chartId", 2}, {"body", {{"series_type", "bill"}, {"source_id", nullptr}}}},
       "source_id required"},
      {"create_chart",
       {{"body", {{"label", "Mix"}, {"series", {{{"series_type", "income_stream"}}}}}}},
       "source_id required"},
      {"delete_chart_series", {{"chartId", 1}}, "delete_chart_series: seriesId required"},
  });
}

TEST_F(ChartCommands, CreateAnswersTheChartWithItsSeriesInOrder) {
  // With only a label sent, the other values are the defaults: the type falls back to "line" and
  // the flag to 0, while the range stays null.
  auto plain = answer("create_chart", {{"body", {{"label", "Savings"}}}});
  EXPECT_EQ(plain["chart_type"], "line");
  EXPECT_EQ(plain["series"], json::array());
  EXPECT_EQ(plain["is_default"], 0);
  EXPECT_EQ(plain["date_range_months"], nullptr);
  // The count pins the shape of the answer, so a field added or dropped fails here even if no
  // other check names it.
  EXPECT_EQ(plain.size(), 10u) << plain.dump();

  // The series are sent with sort_order 2 first and 1 second, so an answer that merely echoed the
  // order of the request would fail the checks below.
  auto mixed =
      answer("create_chart", {{"body",
                               {{"label", "Mix"},
                                {"chart_type", "stacked_area"},
                                {"date_range_months", 24},
                                {"sandbox_session_id", 1},
                                {"series",
                                 {{{"series_type", "total_income"}, {"show_sandbox_overlay", true}, {"sort_order", 2}},
                                  {{"series_type", "account"},
                                   {"source_id", 3},
                                   {"sort_order", 1},
                                   {"color_hex", "#00ff00"},
                                   {"label_override", "Cash"}}}}}}});
  const auto& series = mixed["series"];
  ASSERT_EQ(series.size(), 2u);
  // The whole object is compared. The two ids are taken from the answer because they are
  // generated; the overlay flag was not sent, so it must come back as 0.
  EXPECT_EQ(series[0], (json{{"id", series[0]["id"]},
                             {"chart_id", mixed["id"]},
                             {"series_type", "account"},
                             {"source_id", 3},
                             {"label_override", "Cash"},
                             {"color_hex", "#00ff00"},
                             {"show_sandbox_overlay", 0},
                             {"sort_order", 1}}));
  EXPECT_EQ(series[1]["series_type"], "total_income");
  EXPECT_EQ(series[1]["source_id"], nullptr);
  // The flag was sent as true and comes back as the number 1.
  EXPECT_EQ(series[1]["show_sandbox_overlay"], 1);
  // Stored in the order given.
  EXPECT_LT(series[1]["id"].get<int>(), series[0]["id"].get<int>());
}

// At most one chart is the default in these cases: setting the flag on one clears it on the
// others, and sending false clears nothing.
TEST_F(ChartCommands, DefaultFlagIsClearedByCreateAndByAnUpdateToOne) {
  struct Case {
    std::string command;
    json args;
    json defaults;  // [id, is_default] of every chart afterwards
  };
  // In the first case the new chart 3 takes the flag, so chart 1 drops to 0. In the third, false
  // leaves chart 1 as the default. The last sets the flag on the chart that already has it, which
  // must not end up cleared along with the others.
  const Case cases[] = {
      {"create_chart", {{"body", {{"label", "a"}, {"is_default", 1}}}}, {{1, 0}, {2, 0}, {3, 1}}},
      {"create_chart", {{"body", {{"label", "a"}, {"is_default", true}}}}, {{1, 0}, {2, 0}, {3, 1}}},
      {"create_chart", {{"body", {{"label", "a"}, {"is_default", false}}}}, {{1, 1}, {2, 0}, {3, 0}}},
      {"update_chart", {{"chartId", 2}, {"body", {{"is_default", 1}}}}, {{1, 0}, {2, 1}}},
      {"update_chart", {{"chartId", 1}, {"body", {{"is_default", 1}}}}, {{1, 1}, {2, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    // Each case needs the seeded charts again, or the chart made by one case would appear in the
    // next. Tearing down first closes the setup gtest already did, and the last SetUp is matched
    // by gtest's own TearDown.
    TearDown();
    SetUp();
    answer(c.command, c.args);
    EXPECT_EQ(defaults(), c.defaults);
  }
}

TEST_F(ChartCommands, UpdateKeepsWhatItIsNotGiven) {
  // An old updated_at makes the change visible without waiting for the clock, and a range of 12
  // gives the empty update something to keep.
  set_rows("chart_configurations", {{"date_range_months", 12}, {"updated_at", "2000-01-01"}}, {{"id", 2}});
  // An empty body is accepted: it still renews updated_at but leaves the columns it does not name.
  auto same = answer("update_chart", {{"chartId", 2}, {"body", json::object()}});
  EXPECT_NE(same["updated_at"], "2000-01-01");
  EXPECT_EQ(same["date_range_months"], 12);
  auto changed = answer("update_chart", {{"chartId", 2},
                                         {"body",
                                          {{"label", "Bills 2"},
                                           {"chart_type", "bar"},
                                           {"date_range_months", nullptr},
                                           {"notes", "n"},
                                           {"sandbox_session_id", 1}}}});
  EXPECT_EQ(changed["label"], "Bills 2");
  EXPECT_EQ(changed["chart_type"], "bar");
  // A null clears the range; a key not sent keeps its column.
  EXPECT_EQ(changed["date_range_months"], nullptr);
  EXPECT_EQ(changed["sandbox_session_id"], 1);
  EXPECT_EQ(changed["series"], json::array());
}

TEST_F(ChartCommands, SeriesAreAddedAndRemovedPerChart) {
  // Only the type is sent, which is enough for net_worth as it draws no single record; the other
  // fields come back as null or 0.
  auto added = answer("add_chart_series", {{"chartId", 2}, {"body", {{"series_type", "net_worth"}}}});
  EXPECT_EQ(added, (json{{"id", added["id"]},
                         {"chart_id", 2},
                         {"series_type", "net_worth"},
                         {"source_id", nullptr},
                         {"label_override", nullptr},
                         {"color_hex", nullptr},
                         {"show_sandbox_overlay", 0},
                         {"sort_order", 0}}));
  // Series 1 belongs to chart 1: naming it with chart 2 is refused.
  expect_refused("delete_chart_series", {{"chartId", 2}, {"seriesId", 1}},
                 json{{"code", "error"}, {"detail", "delete_chart_series: invalid: chart_series 1 not found"}});
  // Two rows are the seeded series of chart 1 and the one just added, so the refused delete
  // removed nothing.
  EXPECT_EQ(rows("chart_series").size(), 2u);
  EXPECT_EQ(answer("delete_chart_series", {{"chartId", 2}, {"seriesId", added["id"]}}), nullptr);
  EXPECT_EQ(rows("chart_series").size(), 1u);

  // Deleting the default chart takes its series and leaves no default.
  EXPECT_EQ(answer("delete_chart", {{"chartId", 1}}), nullptr);
  // The series left at this point was the seeded one of chart 1, so the table is now empty.
  EXPECT_EQ(rows("chart_series"), json::array());
  // Chart 2 stays at 0: it is not promoted when the default chart goes.
  EXPECT_EQ(defaults(), json::array({{2, 0}}));
}

}  // namespace
}  // namespace app
