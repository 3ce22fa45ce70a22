/*
 * Runs the income commands through the host against a small stored plan and checks both the
 * answers and the rows left behind. The fixture's helpers build a valid body, lay the test's own
 * fields over it and return the parsed answer, so a test states just what differs. Refusals are
 * held in one table and compared with snapshots of the stored rows, since a refused command must
 * write nothing. The later tests follow a change from its preview through the save to the
 * forecast, the explanation and the month's checklist, which have to agree on the amount.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

// Today is 2026-06-15. The plan has one checking account, the baseline
// scenario 1, a scenario 2 that no switch ever activates, and sandbox 1.
class IncomeCommands : public CommandTest {
 protected:
  // The base SetUp has to run first, as the rows are added to the database it prepares. Scenario 1
  // is not added here although the helpers rely on it; it has to be there once the base call
  // returns.
  void SetUp() override {
    CommandTest::SetUp();
    add_rows("accounts", json::parse(R"({"id": 1, "name": "Checking", "type": "checking", "is_active": 1})"));
    add_rows("scenarios", json::parse(R"({"id": 2, "name": "Sabbatical", "is_baseline": 0})"));
    add_rows("sandbox_sessions", json::parse(R"({"id": 1, "label": "Try a move"})"));
  }

  // A stream of the baseline scenario paid into checking; `extra` adds or
  // replaces body fields.
  std::int64_t stream(const json& extra = json::object()) {
    // Without `extra` this is 1,000 a month from January 2026: no frequency is given, and the
    // create then stores "monthly".
    json body = {{"scenario_id", 1},
                 {"label", "Salary"},
                 {"amount", 1000},
                 {"start_month", "2026-01"},
                 {"deposit_account_id", 1}};
    // update() overwrites keys that are already there and adds the others. A null in `extra` is
    // sent as a null; it does not remove the key from the body.
    body.update(extra);
    return answer("create_income_stream", {{"body", body}})["id"].get<std::int64_t>();
  }

  // Saves a change through the command and returns the whole record, so that tests can use its id
  // or compare it later. The month and the amount have no defaults and must come from `extra`.
  json change(std::int64_t stream_id, const json& extra) {
    json body = {{"income_stream_id", stream_id}};
    body.update(extra);
    return answer("create_income_adjustment", {{"body", body}});
  }

  // Runs a command that is expected to fail and returns its text. A refusal is either an object
  // with a `detail` or a plain string, and both forms end up as one value to compare. The failed
  // expectation on an unexpected success does not stop the test, so the remaining cases still run.
  json detail_of(std::string_view name, const json& args) {
    auto r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " " << args.dump() << " -> " << r.json;
    auto j = json::parse(r.json);
    return j.is_object() ? j["detail"] : j;
  }

  // The streams, amount changes and completion marks, for before/after
  // comparisons.
  json plan_snapshot() {
    // The result is an array of three lists in a fixed order, and the rows are ordered by id, so
    // two snapshots of an unchanged plan are equal. Changes in other tables, such as
    // one_time_income, do not show here.
    json out = json::array();
    for (const char* table : {"income_streams", "amount_changes", "event_completions"}) {
      out.push_back(stored_rows(table, {}, json::object(), {"id"}));
    }
    return out;
  }

  // Leaving `count` out of `extra` tests the default, which is the first payday month and two
  // more.
  json preview(std::int64_t stream_id, const json& extra) {
    json body = {{"income_stream_id", stream_id}};
    body.update(extra);
    return answer("preview_income_change", {{"body", body}});
  }
};

// [month, amount] pairs of a preview series, for compact expectations.
json pairs(const json& series) {
  // Starting from an empty array matters for a series without entries: it comes out as [] and not
  // as null. The other keys of an entry are dropped, so a test that uses this says nothing about
  // them.
  json out = json::array();
  for (const auto& e : series) out.push_back({e["month"], e["amount"]});
  return out;
}

// One stored plan serves the whole table. The rows set up first are there for the cases to collide
// with, and since no case may change them, the order of the cases does not matter.
TEST_F(IncomeCommands, EveryRefusalKeepsTheStoredRowsAndAnswersItsText) {
  const auto salary = stream();
  // A weekly stream needs a payday to count from. This one has it, so a case below can try to take
  // it away with a null and be refused.
  const auto weekly = stream({{"frequency", "weekly"}, {"pay_anchor_date", "2026-06-05"}});
  // September, October and November each get a change of another form: a set amount, a percentage
  // for one month and a percentage from then on. The duplicate cases quote them back as "set to
  // $5000.00", "this month only: -3%" and "+2.5%".
  const auto standing = change(salary, {{"effective_month", "2026-09"}, {"new_amount", 5000}})["id"].get<int>();
  change(salary, {{"effective_month", "2026-10"}, {"percent", -3}, {"one_month", true}});
  change(salary, {{"effective_month", "2026-11"}, {"percent", 2.5}});
  // These two rows go straight into the table. Row 500 is an end belonging to sandbox 1, which
  // blocks a change of that sandbox in December and can't be edited as an amount change. Row 501
  // belongs to a bill that has the same item_id as the salary, so a lookup by id alone would
  // wrongly find it; the income commands must answer "not found".
  add_rows("amount_changes", json::array({{{"id", 500},
                                           {"item_type", "income"},
                                           {"item_id", salary},
                                           {"effective_month", "2026-12-01"},
                                           {"kind", "ends"},
                                           {"value", nullptr},
                                           {"sandbox_session_id", 1}},
                                          {{"id", 501},
                                           {"item_type", "bill"},
                                           {"item_id", salary},
                                           {"effective_month", "2026-07-01"},
                                           {"kind", "set"},
                                           {"value", 10},
                                           {"sandbox_session_id", nullptr}}}));
  // A July tick on the weekly stream lets the snapshot notice a refused schedule change that had
  // already cleared ticks.
  add_rows("event_completions",
           {{"event_type", "income"}, {"event_id", weekly}, {"month", "2026-07-01"}, {"occurrence", 1}});
  // This body is valid as it stands, so a case built on it fails for the field it replaces and not
  // for something left out.
  const json base = {{"scenario_id", 1}, {"label", "Pay"}, {"amount", 10}, {"start_month", "2026-07"}};
  // The base is copied on each call, so one case's fields do not leak into the next.
  auto with = [&](json extra) {
    json b = base;
    b.update(extra);
    return json{{"body", b}};
  };
  // The two raw strings join into one literal. It is the list exactly as the message prints it, so
  // adding, renaming or reordering a frequency means changing this text too.
  const std::string frequencies =
      R"(["weekly", "every_2_weeks", "twice_a_month", "monthly", "every_2_months", "quarterly", "semiannual", )"
      R"("annual", "when_planned"])";
  const std::string payday = "Pick the next payday: Merivane uses it to find all the other paydays.";

  // An empty `detail` marks the case where just the start of the message is compared; see the loop
  // below the table.
  struct Case {
    const char* command;
    json args;
    std::string detail;
  };
  // The first create cases add one field at a time and so fix the reading order: scenario_id,
  // label, amount, start_month. A scenario_id of 3.0 is refused although its value is whole,
  // because the JSON number is a floating one. Refusals by the field reader are expected bare,
  // while those of the writer start with the command's name and "invalid:". Where a case breaks
  // several rules at once, the expected text shows which check comes first.
  const Case cases[] = {
      // Field messages of the create commands come behind the prefix.
      {"create_income_stream", {{"body", json::object()}}, "scenario_id required"},
      {"create_income_stream", {{"body", nullptr}}, "body must be an object"},
      {"create_income_stream", {{"body", {{"scenario_id", 3.0}}}}, "scenario_id must be a whole number"},
      {"create_income_stream", {{"body", {{"scenario_id", 1}}}}, "label required"},
      {"create_income_stream",
       {{"body", {{"scenario_id", 1}, {"label", "Pay"}, {"amount", "10"}}}},
       "amount must be a number"},
      {"create_income_stream",
       {{"body", {{"scenario_id", 1}, {"label", "Pay"}, {"amount", 10}}}},
       "start_month required"},
      {"create_income_stream", with({{"scenario_id", -1}}), "create_income_stream: invalid: scenario -1 not found"},
      {"create_income_stream", with({{"frequency", "Weekly"}}),
       "create_income_stream: invalid: frequency must be one of " + frequencies},
      // The frequency is checked before the raise month and the months.
      {"create_income_stream", with({{"frequency", "yearly"}, {"raise_month", 13}, {"start_month", "x"}}),
       "create_income_stream: invalid: frequency must be one of " + frequencies},
      {"create_income_stream", with({{"frequency", "weekly"}}), "create_income_stream: invalid: " + payday},
      // Blanks are no day: refused as every day field refuses one.
      {"create_income_stream", with({{"frequency", "every_2_weeks"}, {"pay_anchor_date", "  "}}),
       "pay_anchor_date must be a date (YYYY-MM-DD)"},
      {"create_income_stream", with({{"frequency", "weekly"}, {"pay_anchor_date", " 2026-02-30 "}}),
       "pay_anchor_date must be a date (YYYY-MM-DD)"},
      {"create_income_stream", with({{"raise_month", 13}}),
       "create_income_stream: invalid: raise_month must be 1-12, got 13"},
      {"create_income_stream", with({{"start_month", " 2031-9 "}}),
       "create_income_stream: invalid: bad start_month:  2031-9 "},
      {"create_income_stream", with({{"end_month", "2031-13"}}),
       "create_income_stream: invalid: bad end_month: 2031-13"},
      {"create_income_stream", with({{"deposit_account_id", 99}}),
       "create_income_stream: invalid: account 99 not found"},
      // A negative payment would be taken from the user, not paid to them.
      {"create_income_stream", with({{"amount", -500}}), "create_income_stream: invalid: amount must be non-negative"},
      {"update_income_stream",
       {{"streamId", salary}, {"body", {{"amount", -0.01}}}},
       "update_income_stream: invalid: amount must be non-negative"},
      // The update checks the raise month before the row, the schedule after.
      {"update_income_stream",
       {{"streamId", 999}, {"body", {{"raise_month", 13}, {"frequency", "bogus"}}}},
       "update_income_stream: invalid: raise_month must be 1-12, got 13"},
      {"update_income_stream",
       {{"streamId", 999}, {"body", {{"frequency", "bogus"}}}},
       "update_income_stream: invalid: income_stream 999 not found"},
      {"update_income_stream",
       {{"streamId", salary}, {"body", {{"frequency", "bogus"}}}},
       "update_income_stream: invalid: frequency must be one of " + frequencies},
      {"update_income_stream",
       {{"streamId", salary}, {"body", {{"frequency", "weekly"}}}},
       "update_income_stream: invalid: " + payday},
      {"update_income_stream",
       {{"streamId", weekly}, {"body", {{"pay_anchor_date", nullptr}}}},
       "update_income_stream: invalid: " + payday},
      {"update_income_stream",
       {{"streamId", salary}, {"body", {{"end_month", "2026/09"}}}},
       "update_income_stream: invalid: bad end_month: 2026/09"},
      {"update_income_stream",
       {{"streamId", salary}, {"body", {{"deposit_account_id", 99}}}},
       "update_income_stream: invalid: account 99 not found"},
      // A value of another kind is refused, not skipped: the user would
      // otherwise see the save succeed and the field unchanged.
      {"update_income_stream",
       {{"streamId", salary}, {"body", {{"notes", "kept"}, {"label", 5}}}},
       "label must be text"},
      // Only null clears a clearable field: a value of another type is
      // refused as the field's kind refuses it.
      {"update_income_stream",
       {{"streamId", salary}, {"body", {{"raise_month", 3.5}}}},
       "raise_month must be a whole number"},
      {"update_income_stream",
       {{"streamId", salary}, {"body", {{"raise_month", "3"}}}},
       "raise_month must be a whole number"},
      {"update_income_stream",
       {{"streamId", salary}, {"body", {{"escalation_rate", "3%"}}}},
       "escalation_rate must be a number"},
      {"update_income_stream", {{"streamId", salary}, {"body", {{"end_month", 202706}}}}, "end_month must be text"},
      {"delete_income_stream", {{"streamId", 999}}, "delete_income_stream: invalid: income_stream 999 not found"},

      {"create_income_adjustment", {{"body", json::object()}}, "income_stream_id required"},
      {"create_income_adjustment", {{"body", {{"income_stream_id", salary}}}}, "effective_month required"},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", salary}, {"effective_month", "2026-08"}}}},
       "new_amount or percent required"},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", salary}, {"effective_month", "2026-08"}, {"new_amount", 0}, {"percent", 0}}}},
       "create_income_adjustment: invalid: give new_amount or percent, not both"},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", salary}, {"effective_month", "2026-08"}, {"new_amount", -0.01}}}},
       "create_income_adjustment: invalid: amount must be non-negative"},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", salary}, {"effective_month", "2026-08"}, {"percent", -100}}}},
       "create_income_adjustment: invalid: a change can't take more than 100% away"},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", 999}, {"effective_month", "2026-08"}, {"new_amount", 1}}}},
       "create_income_adjustment: invalid: income_stream 999 not found"},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", salary}, {"effective_month", "2026-9"}, {"new_amount", 1}}}},
       "create_income_adjustment: invalid: bad effective_month: 2026-9"},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", salary}, {"effective_month", "2026-09"}, {"new_amount", 1}}}},
       "create_income_adjustment: invalid: September 2026 already has a change (set to $5000.00). Edit that one "
       "instead."},
      {"create_income_adjustment",
       {{"body",
         {{"income_stream_id", salary}, {"effective_month", "2026-10"}, {"new_amount", 1}, {"one_month", true}}}},
       "create_income_adjustment: invalid: October 2026 already has a change (this month only: -3%). Edit that one "
       "instead."},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", salary}, {"effective_month", "2026-11"}, {"percent", 1}}}},
       "create_income_adjustment: invalid: November 2026 already has a change (+2.5%). Edit that one instead."},
      {"create_income_adjustment",
       {{"body",
         {{"income_stream_id", salary}, {"effective_month", "2026-12"}, {"new_amount", 1}, {"sandbox_session_id", 1}}}},
       "create_income_adjustment: invalid: this scenario ends the income that month; remove the end first"},
      {"create_income_adjustment",
       {{"body",
         {{"income_stream_id", salary}, {"effective_month", "2026-08"}, {"new_amount", 1}, {"sandbox_session_id", 9}}}},
       "create_income_adjustment: invalid: sandbox_session 9 not found"},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", salary}, {"effective_month", "2026-08"}, {"new_amount", 1}, {"one_month", 2}}}},
       "one_month must be true or false"},

      {"update_income_adjustment",
       {{"adjId", 501}, {"body", {{"label", "x"}}}},
       "update_income_adjustment: invalid: income_adjustment 501 not found"},
      {"update_income_adjustment",
       {{"adjId", 500}, {"body", {{"label", "x"}}}},
       "update_income_adjustment: invalid: income_adjustment 500 not found"},
      {"update_income_adjustment",
       {{"adjId", standing}, {"body", {{"effective_month", "2026-11"}}}},
       "update_income_adjustment: invalid: that month already has a change; edit that one instead"},
      {"update_income_adjustment",
       {{"adjId", standing}, {"body", {{"new_amount", 1}, {"percent", 1}}}},
       "update_income_adjustment: invalid: give new_amount or percent, not both"},
      {"update_income_adjustment",
       {{"adjId", standing}, {"body", {{"percent", -150}}}},
       "update_income_adjustment: invalid: a change can't take more than 100% away"},
      {"update_income_adjustment",
       {{"adjId", 999}, {"body", {{"effective_month", "2026-13"}}}},
       "update_income_adjustment: invalid: bad effective_month: 2026-13"},
      {"delete_income_adjustment",
       {{"adjId", 501}},
       "delete_income_adjustment: invalid: income_adjustment 501 not found"},

      // The preview's missing fields answer bare, in this order.
      {"preview_income_change",
       {{"body", {{"income_stream_id", salary}, {"effective_month", "2026-08"}}}},
       "new_amount or percent required"},
      {"preview_income_change",
       {{"body", {{"new_amount", 1}, {"effective_month", "2026-08"}}}},
       "income_stream_id required"},
      {"preview_income_change",
       {{"body", {{"new_amount", 1}, {"income_stream_id", salary}}}},
       "effective_month required"},
      {"preview_income_change",
       {{"body", {{"new_amount", 1}, {"percent", 2}}}},
       "preview_income_change: invalid: give new_amount or percent, not both"},
      {"preview_income_change",
       {{"body", {{"new_amount", 1}, {"income_stream_id", salary}, {"effective_month", "2026-05"}}}},
       "preview_income_change: invalid: past months can't be changed"},
      {"preview_income_change",
       {{"body", {{"new_amount", 1}, {"income_stream_id", salary}, {"effective_month", "2031-9"}}}},
       "preview_income_change: invalid: bad effective_month: 2031-9"},
      {"preview_income_change",
       {{"body", {{"new_amount", -1}, {"income_stream_id", salary}, {"effective_month", "2026-08"}}}},
       "preview_income_change: invalid: amount must be non-negative"},
      {"preview_income_change",
       {{"body", {{"new_amount", 1}, {"income_stream_id", 999}, {"effective_month", "2026-08"}}}},
       "preview_income_change: invalid: income_stream 999 not found"},

      // Arguments the shell refuses before anything is opened.
      {"update_income_stream", {{"streamId", 1.5}, {"body", json::object()}}, ""},
      {"list_adjustments", json::object(), "list_adjustments: streamId required"},
  };
  // The trace puts the command and its arguments into a failure message, as the table entries have
  // no names.
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.command, c.args.dump()));
    // The snapshot is taken anew for each case. A case that writes is then reported itself, and
    // the cases after it are compared with the plan as they found it.
    const auto before = plan_snapshot();
    const json detail = detail_of(c.command, c.args);
    // For a streamId of 1.5 the test fixes the opening words of the refusal and leaves the rest of
    // the text free.
    if (c.detail.empty()) {
      EXPECT_TRUE(detail.get<std::string>().starts_with("update_income_stream: streamId must be a whole number"))
          << detail;
    } else {
      EXPECT_EQ(detail, c.detail);
    }
    EXPECT_EQ(plan_snapshot(), before);
  }
}

// Checks what the writer makes of the given values before storing them, by reading the record that
// the create answers.
TEST_F(IncomeCommands, CreateStoresANormalisedStreamWithItsRaiseMonth) {
  struct Case {
    json body;
    json expected;  // the keys to compare
  };
  // A month such as "2025-09" is stored as its first day, 2025-09-01, and without a raise month
  // the start month's number, 9, is used. A monthly stream drops a given payday. A weekly one
  // keeps it, with the blank and the tab around it removed.
  const Case cases[] = {
      {{{"start_month", "2025-09"}},
       {{"start_month", "2025-09-01"}, {"raise_month", 9}, {"frequency", "monthly"}, {"pay_anchor_date", nullptr}}},
      {{{"frequency", "monthly"}, {"pay_anchor_date", "2026-01-09"}, {"raise_month", 4}},
       {{"raise_month", 4}, {"pay_anchor_date", nullptr}}},
      {{{"frequency", "weekly"}, {"pay_anchor_date", " 2026-01-09\t"}},
       {{"frequency", "weekly"}, {"pay_anchor_date", "2026-01-09"}}},
      {{{"amount", 250.5}, {"end_month", "2030-02"}, {"escalation_rate", 0.03}, {"notes", "net"}},
       {{"amount", 250.5}, {"end_month", "2030-02-01"}, {"escalation_rate", 0.03}, {"notes", "net"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    json body = {{"scenario_id", 1}, {"label", "Pay"}, {"amount", 10}, {"start_month", "2026-07"}};
    body.update(c.body);
    auto record = answer("create_income_stream", {{"body", body}});
    // The loop compares the keys named in the case and no others; the checks after it hold for all
    // four cases.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(record[key], value) << key;
    EXPECT_EQ(record["schedule_checked"], 1);
    // The exact size makes a field added to or dropped from the answer fail here, even when no
    // case names it.
    EXPECT_EQ(record.size(), 14u) << record.dump();
    EXPECT_FALSE(record.contains("updated_at"));
  }
}

TEST_F(IncomeCommands, UpdateKeepsClearsOrSetsEachField) {
  const auto id = stream({{"end_month", "2030-01"}, {"escalation_rate", 0.02}, {"raise_month", 3}, {"notes", "n"}});
  // A create leaves schedule_checked at 1. It is set to 0 by hand so that an update which marks
  // the schedule without being asked to can be seen.
  set_rows("income_streams", {{"schedule_checked", 0}});
  // An empty body is a valid update: it keeps the end month and must not mark the schedule as
  // checked.
  const auto stored = answer("update_income_stream", {{"streamId", id}, {"body", json::object()}});
  EXPECT_EQ(stored["end_month"], "2030-01-01");
  EXPECT_EQ(stored["schedule_checked"], 0);

  struct Case {
    json body;
    json expected;
  };
  // The cases run one after the other on the same stream, so each starts from what the one before
  // stored. The flag set to false in the second case is still 0 in the fourth, which shows that
  // changing the start month or clearing the end month does not mark the schedule as checked.
  const Case cases[] = {
      {{{"notes", nullptr}, {"deposit_account_id", nullptr}}, {{"notes", nullptr}, {"deposit_account_id", nullptr}}},
      {{{"schedule_checked", false}}, {{"schedule_checked", 0}}},
      // A cleared raise month is the start month's, as on a create, never
      // none (which the forecast reads as January).
      {{{"escalation_rate", nullptr}, {"raise_month", nullptr}, {"start_month", "2026-04"}},
       {{"escalation_rate", nullptr}, {"raise_month", 4}, {"start_month", "2026-04-01"}}},
      {{{"end_month", nullptr}}, {{"end_month", nullptr}, {"schedule_checked", 0}}},
      {{{"end_month", "2031-05"}, {"raise_month", 11}}, {{"end_month", "2031-05-01"}, {"raise_month", 11}}},
      {{{"schedule_checked", true}}, {{"schedule_checked", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto record = answer("update_income_stream", {{"streamId", id}, {"body", c.body}});
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(record[key], value) << key;
  }
  // A value of the wrong type is refused and nothing is stored.
  const std::string before = file_bytes();
  auto wrong = call("update_income_stream", {{"streamId", id}, {"body", {{"raise_month", "7"}}}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(json::parse(wrong.json)["detail"], "raise_month must be a whole number");
  // Comparing the bytes of the file is stricter than comparing rows: a write that puts the same
  // values back could still show up.
  EXPECT_EQ(file_bytes(), before);
  // A given frequency marks the schedule checked even when it is unchanged.
  set_rows("income_streams", {{"schedule_checked", 0}});
  // The stream is monthly already, since it was created without a frequency. Sending "monthly"
  // again counts as the user confirming the schedule.
  EXPECT_EQ(
      answer("update_income_stream", {{"streamId", id}, {"body", {{"frequency", "monthly"}}}})["schedule_checked"], 1);
}

// Today is in June 2026, so June is the first month whose ticks may be cleared. A tick is stored
// by event type, id, month and occurrence, and the test varies each of these.
TEST_F(IncomeCommands, AScheduleChangeClearsOnlyThisStreamsPaymentTicksFromThisMonthOn) {
  const auto weekly = stream({{"frequency", "weekly"}, {"pay_anchor_date", "2026-06-05"}});
  const auto other = stream();
  // Four ticks belong to the weekly stream: one in May, two in June and one in September. The
  // fifth is another stream's, and the sixth is a bill's that has the same id as the weekly
  // stream. The last two would be lost if the clearing did not look at both the id and the type.
  const std::tuple<const char*, json, const char*, int> ticks[] = {
      {"income", weekly, "2026-05-01", 1}, {"income", weekly, "2026-06-01", 0}, {"income", weekly, "2026-06-01", 2},
      {"income", weekly, "2026-09-01", 5}, {"income", other, "2026-06-01", 1},  {"bill", weekly, "2026-06-01", 1}};
  for (const auto& [type, id, month, occurrence] : ticks) {
    add_rows("event_completions",
             {{"event_type", type}, {"event_id", id}, {"month", month}, {"occurrence", occurrence}});
  }
  // Ordering by id gives the ticks back in the order they were added, which the indexes in the
  // last comparison rely on.
  auto marks = [&] {
    return stored_rows("event_completions", {"event_type", "event_id", "month", "occurrence"}, json::object(), {"id"});
  };
  const auto all = marks();

  // The same anchor, however written, is no change of schedule.
  auto same = answer("update_income_stream", {{"streamId", weekly}, {"body", {{"pay_anchor_date", " 2026-06-05 "}}}});
  // The given date has blanks around it. It must be trimmed before it is compared with the stored
  // one, or the ticks would be cleared for nothing.
  EXPECT_EQ(same["pay_anchor_date"], "2026-06-05");
  EXPECT_EQ(marks(), all);

  auto monthly = answer("update_income_stream", {{"streamId", weekly}, {"body", {{"frequency", "monthly"}}}});
  EXPECT_EQ(monthly["frequency"], "monthly");
  // A monthly stream has no payday to count from, so the change of frequency also removes the old
  // one without the body asking for it.
  EXPECT_EQ(monthly["pay_anchor_date"], nullptr);
  EXPECT_EQ(monthly["schedule_checked"], 1);
  // Gone are index 2, June with occurrence 2, and index 3, September with occurrence 5. May stays
  // because it is past, and June's occurrence 0 stays as well, so the month alone does not decide
  // what is cleared.
  EXPECT_EQ(marks(), json::array({all[0], all[1], all[4], all[5]}));
}

// A change's place is its month, its one-month flag and its sandbox together. The test fills
// several places in one month, then moves a change and reads the list.
TEST_F(IncomeCommands, ChangesAreWrittenReadAndEditedAtTheirPlace) {
  const auto salary = stream();
  auto standing = change(salary, {{"effective_month", "2026-09"}, {"new_amount", 1200}, {"one_month", 0}});
  // The whole record is compared, so an extra or missing key fails too. The id and created_at are
  // copied from the answer because the test can't know them beforehand. The flag was sent as 0 and
  // comes back as false.
  EXPECT_EQ(standing, (json{{"id", standing["id"]},
                            {"income_stream_id", salary},
                            {"effective_month", "2026-09-01"},
                            {"kind", "set"},
                            {"new_amount", 1200.0},
                            {"percent", nullptr},
                            {"one_month", false},
                            {"label", nullptr},
                            {"sandbox_session_id", nullptr},
                            {"created_at", standing["created_at"]}}));
  // The other flag, and a sandbox, are other places.
  auto one_month = change(salary, {{"effective_month", "2026-09"}, {"percent", -99.9}, {"one_month", 1}});
  // A cut of 99.9% is accepted, while the refusal table shows that 100% is not. The amount field
  // that was not given comes back as null.
  EXPECT_EQ(one_month["percent"], -99.9);
  EXPECT_EQ(one_month["new_amount"], nullptr);
  EXPECT_EQ(one_month["one_month"], true);
  // This is a third change for September 2026, with the same flag as the first but in sandbox 1. A
  // new amount of 0 is allowed.
  auto sandboxed =
      change(salary, {{"effective_month", "2026-09"}, {"new_amount", 0}, {"sandbox_session_id", 1}, {"label", "x"}});
  EXPECT_EQ(sandboxed["sandbox_session_id"], 1);

  // The live plan may change at a month where only a sandbox ends the stream.
  add_rows("amount_changes", {{"item_type", "income"},
                              {"item_id", salary},
                              {"effective_month", "2026-12-01"},
                              {"kind", "ends"},
                              {"sandbox_session_id", 1}});
  // The refusal table has the opposite case: there the change belongs to the sandbox that holds
  // the end, and it is refused.
  change(salary, {{"effective_month", "2026-12"}, {"new_amount", 5}});

  const auto id = standing["id"];
  auto edited = answer("update_income_adjustment", {{"adjId", id}, {"body", {{"effective_month", "2026-09"}}}});
  // The change is sent its own month. The check for a month already taken must leave out the
  // change being edited, or saving it unchanged would be refused.
  EXPECT_EQ(edited, standing);
  EXPECT_EQ(answer("update_income_adjustment", {{"adjId", id}, {"body", {{"label", nullptr}}}}), standing);
  // One edit moves the change and turns it from a set amount into a percentage. The old amount has
  // to go with it, as a change has one or the other.
  edited =
      answer("update_income_adjustment", {{"adjId", id}, {"body", {{"percent", 4}, {"effective_month", "2027-01"}}}});
  EXPECT_EQ(edited["kind"], "percent");
  EXPECT_EQ(edited["percent"], 4.0);
  EXPECT_EQ(edited["new_amount"], nullptr);
  EXPECT_EQ(edited["effective_month"], "2027-01-01");
  // The body did not mention the flag, so it is kept.
  EXPECT_EQ(edited["one_month"], false);

  // Live and sandbox changes are listed; the sandbox's end is not.
  auto listed = answer("list_adjustments", {{"streamId", salary}});
  // Ids and creation times are left out, so the expected list can be written as plain text.
  json summary = json::array();
  for (const auto& row : listed) {
    summary.push_back({row["effective_month"], row["kind"], row["new_amount"], row["percent"], row["one_month"],
                       row["sandbox_session_id"]});
  }
  // September's first change is missing because it was moved to January 2027. The list gives the
  // one-month flag as 0 or 1, as stored, while the record of a single change gives false or true.
  EXPECT_EQ(summary, json::parse(R"([
    ["2026-09-01", "set", 0.0, null, 0, 1],
    ["2026-09-01", "percent", null, -99.9, 1, null],
    ["2026-12-01", "set", 5.0, null, 0, null],
    ["2027-01-01", "percent", null, 4.0, 0, null]
  ])"));
}

TEST_F(IncomeCommands, GetAnswersAnEndAsWell) {
  const auto salary = stream();
  // The end is stored with a value of 3 on purpose, to show that the value of an end does not come
  // out as an amount or a percentage.
  add_rows("amount_changes", {{"id", 40},
                              {"item_type", "income"},
                              {"item_id", salary},
                              {"effective_month", "2026-12-01"},
                              {"kind", "ends"},
                              {"value", 3},
                              {"sandbox_session_id", 1}});
  // The record is read through the writer's own function on a connection opened here, since the
  // income commands have no row for getting a single change.
  auto conn = db::open_rw(path_, host_->today());
  // The connection is dereferenced next, so a failed open has to end the test here.
  ASSERT_TRUE(conn);
  auto record = income::get_income_adjustment(*conn, 40);
  ASSERT_TRUE(record) << record.error().text();
  EXPECT_EQ((*record)["kind"], "ends");
  EXPECT_EQ((*record)["new_amount"], nullptr);
  EXPECT_EQ((*record)["percent"], nullptr);
}

// A preview answers three series: the amounts as they stand, with the change for its month alone,
// and with the change from that month on.
TEST_F(IncomeCommands, PreviewShowsAMonthlyStreamBeforeAndAfterEachWayOfSaving) {
  const auto salary = stream();
  // A count of 1 gives two entries, August and one month after it, which is the least that tells
  // the two ways of saving apart.
  auto p = preview(salary, {{"effective_month", "2026-08"}, {"new_amount", 1200}, {"count", 1}});
  EXPECT_EQ(p["income_stream_id"], salary);
  EXPECT_EQ(p["month"], "2026-08-01");
  EXPECT_EQ(pairs(p["current"]), json::parse(R"([["2026-08-01", 1000.0], ["2026-09-01", 1000.0]])"));
  EXPECT_EQ(pairs(p["this_month_only"]), json::parse(R"([["2026-08-01", 1200.0], ["2026-09-01", 1000.0]])"));
  // September is the difference: 1,200 when the change stands, and back to 1,000 when it is for
  // August alone.
  EXPECT_EQ(pairs(p["onward"]), json::parse(R"([["2026-08-01", 1200.0], ["2026-09-01", 1200.0]])"));
  EXPECT_EQ(p["existing"], (json{{"this_month_only", nullptr}, {"onward", nullptr}}));

  // A stored one-month change shows in `current` and is replaced in the
  // one-month series; `existing` names it.
  auto stored = change(salary, {{"effective_month", "2026-08"}, {"new_amount", 900}, {"one_month", true}});
  p = preview(salary, {{"effective_month", "2026-08"}, {"percent", 10}, {"count", 1}});
  EXPECT_EQ(pairs(p["current"]), json::parse(R"([["2026-08-01", 900.0], ["2026-09-01", 1000.0]])"));
  // The 10% is taken from the stream's 1,000 and gives 1,100. Taken from the stored one-month
  // amount of 900 it would be 990, so the stored change is replaced and not built upon.
  EXPECT_EQ(pairs(p["this_month_only"]), json::parse(R"([["2026-08-01", 1100.0], ["2026-09-01", 1000.0]])"));
  // `existing` is sorted by the two ways of saving. The stored change holds August's one-month
  // place, so a save for that month would meet it, while the onward place is still free.
  EXPECT_EQ(p["existing"]["this_month_only"], (json{{"id", stored["id"]}, {"kind", "set"}, {"value", 900.0}}));
  EXPECT_EQ(p["existing"]["onward"], nullptr);

  // This month may be previewed.
  p = preview(salary, {{"effective_month", "2026-06"}, {"new_amount", 1}, {"count", 0}});
  // June has begun but is not over, so it is accepted; May is refused in the table above. A count
  // of 0 leaves the month of the change alone.
  EXPECT_EQ(pairs(p["onward"]), json::parse(R"([["2026-06-01", 1.0]])"));
}

TEST_F(IncomeCommands, PreviewListsTheEarlierMonthsASaveChanges) {
  // 2,500 twice a month with a 3% raise each January: 5,000 a month in 2026,
  // 5,150 in 2027. A user's percentage replaces the estimated raise of its
  // year, so a change from March 2027 also takes January and February back
  // to 5,000: the series start there.
  const auto salary = stream({{"amount", 2500},
                              {"frequency", "twice_a_month"},
                              {"escalation_rate", 0.03},
                              {"raise_month", 1},
                              {"pay_anchor_date", "2026-01-01"}});
  // Without a count the series would have March and two months after it. January and February come
  // on top, so five entries are expected here.
  auto p = preview(salary, {{"effective_month", "2027-03"}, {"percent", 10}});
  EXPECT_EQ(pairs(p["current"]), json::parse(R"([["2027-01-01", 5150.0], ["2027-02-01", 5150.0],
      ["2027-03-01", 5150.0], ["2027-04-01", 5150.0], ["2027-05-01", 5150.0]])"));
  EXPECT_EQ(pairs(p["onward"]), json::parse(R"([["2027-01-01", 5000.0], ["2027-02-01", 5000.0],
      ["2027-03-01", 5500.0], ["2027-04-01", 5500.0], ["2027-05-01", 5500.0]])"));
  // The change is now saved for real, and the forecast has to show what the preview promised.
  const json saved = change(salary, {{"effective_month", "2027-03"}, {"percent", 10}});
  const json projected = answer("project", {{"req", {{"end_month", "2027-06"}}}})["months"];
  for (const auto& row : p["onward"]) {
    // Months are the keys of the forecast, and within a month the applied income is keyed by the
    // stream's id as text.
    EXPECT_EQ(projected[row["month"].get<std::string>()]["income_applied"][std::to_string(salary)], row["amount"])
        << row.dump();
  }
  // A new amount changes no earlier month: the series start at the change.
  answer("delete_income_adjustment", {{"adjId", saved["id"]}});
  p = preview(salary, {{"effective_month", "2027-03"}, {"new_amount", 3000}, {"count", 0}});
  // The new amount is per payment: 3,000 twice a month makes 6,000. It is a single entry because
  // the count is 0 and no earlier month is added.
  EXPECT_EQ(pairs(p["onward"]), json::parse(R"([["2027-03-01", 6000.0]])"));
}

// A cut is no raise: 1,900 a month with 3% each January is 1,957 in 2027,
// and a 40% cut from April 2027 leaves January to March at 1,957 and takes
// April from there. Every answer that shows the amount agrees, and the
// preview's series start at the cut.
TEST_F(IncomeCommands, ACutKeepsTheRaiseOfTheMonthsBeforeIt) {
  // The raise month is given as January, so that the raise of 2027 falls before the cut in April.
  const auto salary = stream({{"amount", 1900}, {"escalation_rate", 0.03}, {"raise_month", 1}});
  const auto p = preview(salary, {{"effective_month", "2027-04"}, {"percent", -40}, {"count", 1}});
  // 1,957 less 40% is 1,174.20. January to March are absent from the series because the cut leaves
  // them as they were.
  EXPECT_EQ(pairs(p["onward"]), json::parse(R"([["2027-04-01", 1174.2], ["2027-05-01", 1174.2]])"));
  change(salary, {{"effective_month", "2027-04"}, {"percent", -40}});

  const json projected = answer("project", {{"req", {{"end_month", "2028-01"}}}})["months"];
  const std::string key = std::to_string(salary);
  // The months are chosen around the two events: before the raise, at it, the last month before
  // the cut, the cut, and the raise of the next January. That last one is 1,174.20 times 1.03, or
  // 1,209.426, shown as 1,209.43.
  for (auto [month, amount] :
       {std::pair{"2026-12-01", 1900.0}, std::pair{"2027-01-01", 1957.0}, std::pair{"2027-03-01", 1957.0},
        std::pair{"2027-04-01", 1174.2}, std::pair{"2028-01-01", 1209.43}}) {
    SCOPED_TRACE(month);
    EXPECT_EQ(projected[month]["income_applied"][key], amount);
    const json explained =
        answer("explain_amount", {{"body", {{"item_type", "income"}, {"id", salary}, {"month", month}}}});
    EXPECT_EQ(explained["amount"], amount);
    EXPECT_EQ(explained["forecast_amount"], amount);
    // December 2026 comes before the first raise, so it is the one month here without an estimate.
    // The literal is wrapped in a std::string so that the text is compared and not two pointers.
    EXPECT_EQ(explained["includes_estimated_raises"], month != std::string("2026-12-01"));
    // Starting from 0 means that a stream missing from the checklist fails the comparison below,
    // as none of the expected amounts is 0.
    double listed = 0;
    const json checklist = answer("this_month", {{"month", month}});
    for (const auto& row : checklist["income_streams"]) {
      if (row["id"] == salary) listed = row["amount"].get<double>();
    }
    EXPECT_EQ(listed, amount);
  }
  // March keeps its raise step; April's cut comes before the year's raise.
  const json march =
      answer("explain_amount", {{"body", {{"item_type", "income"}, {"id", salary}, {"month", "2027-03"}}}});
  // Two steps are expected, the second being a single raise: the one of January 2027.
  EXPECT_EQ(march["steps"].size(), 2u);
  EXPECT_EQ(march["steps"][1]["step"], "raises");
  EXPECT_EQ(march["steps"][1]["count"], 1);
  const json april =
      answer("explain_amount", {{"body", {{"item_type", "income"}, {"id", salary}, {"month", "2027-04"}}}});
  std::vector<std::string> steps;
  for (const auto& s : april["steps"]) steps.push_back(s["step"].get<std::string>());
  // Followed in this order, 1,900 less 40% is 1,140, and the 3% raise makes that 1,174.20, the
  // same amount as cutting the raised 1,957.
  EXPECT_EQ(steps, (std::vector<std::string>{"own", "percent", "raises"}));
}

TEST_F(IncomeCommands, PreviewOfAQuarterlyStreamListsOnlyItsPaydays) {
  // Starting in February 2026, the paydays fall in February, May, August and November.
  const auto bonus = stream({{"frequency", "quarterly"}, {"start_month", "2026-02"}, {"amount", 3000}});
  auto p = preview(bonus, {{"effective_month", "2026-07"}, {"new_amount", 3500}});
  // The change is for July, which has no payday, so the series begins in August. The default of
  // three entries counts paydays, not calendar months, and so reaches February 2027.
  EXPECT_EQ(pairs(p["current"]),
            json::parse(R"([["2026-08-01", 3000.0], ["2026-11-01", 3000.0], ["2027-02-01", 3000.0]])"));
  // A change for a month without a payday changes nothing that month.
  EXPECT_EQ(p["this_month_only"], p["current"]);
  // The change still stands after July and therefore applies from the next payday on.
  EXPECT_EQ(pairs(p["onward"]),
            json::parse(R"([["2026-08-01", 3500.0], ["2026-11-01", 3500.0], ["2027-02-01", 3500.0]])"));
}

// The forecast does not count a stream whose scenario is not active, so there are no amounts to
// show. That is an answer with empty lists and not a refusal, even with a large count.
TEST_F(IncomeCommands, PreviewOfAStreamWhoseScenarioIsNeverActiveIsEmpty) {
  const auto sabbatical = stream({{"scenario_id", 2}});
  auto p = preview(sabbatical, {{"effective_month", "2026-08"}, {"new_amount", 10}, {"count", 24}});
  EXPECT_EQ(p["current"], json::array());
  EXPECT_EQ(p["this_month_only"], json::array());
  EXPECT_EQ(p["onward"], json::array());
}

TEST_F(IncomeCommands, PreviewCountBoundsEverySeries) {
  const auto salary = stream();
  // The expected number is that of entries, one more than the count, because the month of the
  // change is included.
  struct Case {
    json count;  // absent when null
    std::size_t entries;
  };
  // The window is the change month and the 25 after it.
  const Case cases[] = {
      {nullptr, 3},
      {0, 1},
      {24, 25},
      {std::numeric_limits<std::uint64_t>::max(), 26},  // count + 1 would wrap to no entries
      {std::numeric_limits<std::uint64_t>::max() - 1, 26},
  };
  // With a count of 24 the series has 25 entries, still inside the window. The two huge counts
  // both stop at the window's 26, and the absent one gives 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count.dump());
    json body = {{"effective_month", "2026-08"}, {"new_amount", 10}};
    // A null in the table stands for leaving the key out, so the default is tested and not how a
    // null is read.
    if (!c.count.is_null()) body["count"] = c.count;
    auto p = preview(salary, body);
    for (const char* key : {"current", "this_month_only", "onward"}) EXPECT_EQ(p[key].size(), c.entries) << key;
  }
  // A count that is no whole number of 0 or more is refused, not read as 2.
  const std::pair<json, std::string> refused[] = {
      {-1, "count must be non-negative"}, {3.5, "count must be a whole number"}, {"7", "count must be a whole number"}};
  for (const auto& [count, detail] : refused) {
    // The body is written out in full because the preview helper is for commands that succeed.
    json body = {{"income_stream_id", salary}, {"effective_month", "2026-08"}, {"new_amount", 10}, {"count", count}};
    EXPECT_EQ(detail_of("preview_income_change", {{"body", body}}), detail) << count.dump();
  }
}

// A preview has to work out what a save would do without leaving any of it behind, even where a
// change is already stored for that month.
TEST_F(IncomeCommands, PreviewsLeaveThePlanAsItWas) {
  const auto salary = stream();
  change(salary, {{"effective_month", "2026-08"}, {"new_amount", 900}});
  const auto before = plan_snapshot();
  const json body = {{"income_stream_id", salary}, {"effective_month", "2026-08"}, {"percent", -5}, {"count", 6}};
  auto first = answer("preview_income_change", {{"body", body}});
  auto second = answer("preview_income_change", {{"body", body}});
  // Running it twice would also show a leftover of the first run that changes what the second one
  // answers.
  EXPECT_EQ(first, second);
  EXPECT_EQ(plan_snapshot(), before);
}

// Each kind of row that hangs on a stream is stored twice where it matters, once for the stream
// being deleted and once for one that stays, so a delete that reaches too far is noticed as well
// as one that stops short.
TEST_F(IncomeCommands, DeletingAStreamTakesItsChangesAndLinkedIncomeButKeepsTicks) {
  const auto salary = stream();
  const auto other = stream({{"label", "Side job"}});
  change(salary, {{"effective_month", "2026-08"}, {"new_amount", 900}});
  // The sandbox's change shares the month with the live one and has to go with the stream too.
  change(salary, {{"effective_month", "2026-08"}, {"new_amount", 800}, {"sandbox_session_id", 1}});
  const auto kept = change(other, {{"effective_month", "2026-08"}, {"new_amount", 700}})["id"];
  // Three one-time incomes cover the three cases: linked to the deleted stream, linked to none,
  // and linked to the other stream.
  for (auto [label, amount, linked] :
       {std::tuple{"Bonus", 500, json(salary)}, {"Gift", 50, json(nullptr)}, {"Other bonus", 5, json(other)}}) {
    add_rows("one_time_income",
             {{"label", label}, {"amount", amount}, {"planned_month", "2026-12-01"}, {"income_stream_id", linked}});
  }
  // A row in the separate income_adjustments table also refers to the stream, and the delete has
  // to clear it there as well.
  add_rows("income_adjustments", {{"income_stream_id", salary}, {"effective_month", "2025-01-01"}, {"new_amount", 1}});
  add_rows("event_completions", {{"event_type", "income"}, {"event_id", salary}, {"month", "2026-06-01"}});

  // A delete has no record to give back, so its answer is null.
  EXPECT_EQ(answer("delete_income_stream", {{"streamId", salary}}), nullptr);
  EXPECT_EQ(count_rows("income_streams"), 1);
  // The two changes of the salary are gone, the live one and the sandbox's, and the other stream's
  // is left.
  EXPECT_EQ(stored_rows("amount_changes", {"id"}), json::array({{{"id", kept}}}));
  EXPECT_EQ(stored_rows("one_time_income", {"label"}, json::object(), {"id"}),
            json::parse(R"([{"label": "Gift"}, {"label": "Other bonus"}])"));
  EXPECT_EQ(count_rows("income_adjustments"), 0);
  // The tick of June stays although its stream no longer exists.
  EXPECT_EQ(count_rows("event_completions"), 1);

  // The change of the remaining stream can still be deleted by its id, which leaves the table
  // empty.
  EXPECT_EQ(answer("delete_income_adjustment", {{"adjId", kept}}), nullptr);
  EXPECT_EQ(count_rows("amount_changes"), 0);
}

TEST_F(IncomeCommands, ListsShowLiveStreamsByLabel) {
  stream({{"label", "Wages"}});
  stream({{"label", "Allowance"}, {"scenario_id", 2}});
  // The row is put into the table with a sandbox id, as the lists of live streams must leave it
  // out.
  add_rows("income_streams", json::parse(R"(
      {"scenario_id": 1, "label": "Trial", "amount": 1, "start_month": "2026-01-01", "sandbox_session_id": 1}
    )"));
  // The labels keep the order of the answer, so the comparisons below check the sorting too.
  auto labels = [](const json& list) {
    json out = json::array();
    for (const auto& row : list) out.push_back(row["label"]);
    return out;
  };
  // "Allowance" comes first although it was stored second, and it is listed although its scenario
  // 2 is not active.
  EXPECT_EQ(labels(answer("list_income_streams", json::object())), json::parse(R"(["Allowance", "Wages"])"));
  EXPECT_EQ(labels(answer("list_scenario_income_streams", {{"scenarioId", 1}})), json::parse(R"(["Wages"])"));
  // An unknown scenario is refused; an empty list would look like a scenario without income.
  expect_refused("list_scenario_income_streams", {{"scenarioId", 7}},
                 json{{"code", "error"}, {"detail", "list_scenario_income_streams: invalid: scenario 7 not found"}});
  // Every column of the table, the sandbox's included.
  EXPECT_EQ(answer("list_income_streams", json::object())[0].size(), 17u);
}

}  // namespace
}  // namespace app
