/*
 * Sends mark_complete and mark_incomplete by name with JSON arguments, then checks the reply
 * against what the plan file holds. The fixture fills the file with bills, streams, transfers and
 * one-time items, and the tests tick payments of these or of rows they add themselves. After a
 * refusal, either the stored marks or the file's bytes are compared with those from before the
 * call. A call without a month lands in June 2026, the fixture's current month, so such rows are
 * stored under 2026-06-01. One test also runs project, because a recorded transfer amount changes
 * what the forecast still moves.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

// Bills and transfers share no id here, and the one-time items use 9, which neither of them has.
// The test of missing items depends on this: bill 3 must not exist while transfer 3 does. Check
// its cases before giving an item a new id.
class CompletionCommands : public CommandTest {
 protected:
  // The items the ticks name: a tick of an item that does not exist is
  // refused.
  void SetUp() override {
    CommandTest::SetUp();
    // The transfers below name accounts 1 and 2 as their two ends, so the accounts go in first.
    add_rows("accounts", json::parse(R"([{"id": 1, "name": "Checking"}, {"id": 2, "name": "Savings"}])"));
    // The bills start in January 2025, which makes March 2025 a month they can be ticked in and
    // December 2024 one just before their window. With no frequency given, their one payment in a
    // month is occurrence 0.
    for (int id : {1, 2, 4, 5}) {
      add_rows("bills", {{"id", id}, {"label", "Bill"}, {"default_amount", 10}, {"start_month", "2025-01-01"}});
    }
    // Without a frequency this stream is ticked as occurrence 0, unlike the weekly one after it,
    // whose Fridays in June 2026 (5, 12, 19 and 26) are numbered from 1.
    add_rows("income_streams",
             {{"id", 2}, {"scenario_id", 1}, {"label", "Pay"}, {"amount", 100}, {"start_month", "2026-01-01"}});
    // Paid per payment: ticked as occurrences 1 to 4 in June 2026.
    add_rows("income_streams", {{"id", 3},
                                {"scenario_id", 1},
                                {"label", "Wage"},
                                {"amount", 100},
                                {"frequency", "weekly"},
                                {"pay_anchor_date", "2026-01-02"},
                                {"start_month", "2026-01-01"}});
    for (int id : {3, 6, 7, 8}) {
      add_rows("transfers", {{"id", id},
                             {"label", "Save"},
                             {"from_account_id", 1},
                             {"to_account_id", 2},
                             {"frequency", "monthly"},
                             {"amount_mode", "fixed"},
                             {"amount", 100},
                             {"start_month", "2026-01-01"}});
    }
    add_rows("one_time_expenses", {{"id", 9}, {"label", "Repair"}, {"amount", 50}, {"planned_month", "2026-06-01"}});
    add_rows("one_time_income", {{"id", 9}, {"label", "Gift"}, {"amount", 50}, {"planned_month", "2026-06-01"}});
  }

  // (month, occurrence, amount or null) of every stored mark, in id order.
  json stored() {
    // Starting from an array makes an empty table read as [] and not as null.
    json out = json::array();
    for (const auto& r : stored_rows("event_completions", {"event_type", "event_id", "month", "occurrence", "amount"},
                                     json::object(), {"id"})) {
      // The position of a field is its only name from here on: the expected rows in the tests list
      // type, id, month, occurrence and amount in this same order.
      out.push_back({r["event_type"], r["event_id"], r["month"], r["occurrence"], r["amount"]});
    }
    return out;
  }
};

TEST_F(CompletionCommands, MonthOccurrenceAndAmountAsStored) {
  struct Case {
    json args;
    json row;  // [type, id, month, occurrence, amount]
  };
  // Both 2025-03 and 2025-03-01 end up as 2025-03-01, and a null month or occurrence counts as
  // absent. An amount is kept for a bill or a transfer but dropped for income: stream 2 sends 40
  // and stores null. Zero is an amount of its own, so transfer 7 stores 0.0 where a tick without
  // an amount stores null.
  const Case cases[] = {
      {{{"eventType", "bill"}, {"eventId", 4}}, {"bill", 4, "2026-06-01", 0, nullptr}},
      {{{"eventType", "bill"}, {"eventId", 4}, {"month", "2025-03"}}, {"bill", 4, "2025-03-01", 0, nullptr}},
      {{{"eventType", "bill"}, {"eventId", 4}, {"month", "2025-03-01"}}, {"bill", 4, "2025-03-01", 0, nullptr}},
      {{{"eventType", "income"}, {"eventId", 3}, {"occurrence", 4}, {"month", nullptr}},
       {"income", 3, "2026-06-01", 4, nullptr}},
      {{{"eventType", "bill"}, {"eventId", 5}, {"amount", 40}}, {"bill", 5, "2026-06-01", 0, 40.0}},
      {{{"eventType", "income"}, {"eventId", 2}, {"amount", 40}}, {"income", 2, "2026-06-01", 0, nullptr}},
      {{{"eventType", "transfer"}, {"eventId", 6}, {"amount", 250}}, {"transfer", 6, "2026-06-01", 0, 250.0}},
      {{{"eventType", "transfer"}, {"eventId", 7}, {"amount", 0}}, {"transfer", 7, "2026-06-01", 0, 0.0}},
      {{{"eventType", "one_time_expense"}, {"eventId", 9}, {"occurrence", nullptr}},
       {"one_time_expense", 9, "2026-06-01", 0, nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // A fresh file for each case, since several cases tick the same bill and the check below
    // expects exactly one row. TearDown comes first because the framework has already run SetUp
    // once, and it will run the last TearDown itself.
    TearDown();
    SetUp();
    auto row = answer("mark_complete", c.args);
    EXPECT_EQ(stored(), json::array({c.row}));
    // Exactly the six keys; the amount is never answered.
    EXPECT_EQ(row.size(), 6u) << row.dump();
    // The first four fields can be compared with the stored row. The id and the completion time
    // are not known beforehand, so only their kind is checked.
    EXPECT_EQ(row["event_type"], c.row[0]);
    EXPECT_EQ(row["event_id"], c.row[1]);
    EXPECT_EQ(row["month"], c.row[2]);
    EXPECT_EQ(row["occurrence"], c.row[3]);
    EXPECT_TRUE(row["id"].is_number_integer());
    EXPECT_TRUE(row["completed_at"].is_string());
  }
  // A month is read by the one month rule: two digits of month.
  const json before = stored();
  // The month is resolved before the file is opened for writing, and its error is passed on as it
  // is. That is why this detail has no command name in front, while the negative amounts below,
  // refused by the writer, answer with "mark_complete: invalid:".
  auto short_month = call("mark_complete", {{"eventType", "bill"}, {"eventId", 4}, {"month", "2025-3-5"}});
  EXPECT_FALSE(short_month.ok);
  EXPECT_EQ(json::parse(short_month.json)["detail"], "bad month: 2025-3-5");
  EXPECT_EQ(stored(), before);
  // An amount below 0 is refused rather than dropped, for a transfer and a
  // bill alike.
  for (const json& args : {json{{"eventType", "transfer"}, {"eventId", 8}, {"amount", -5}},
                           json{{"eventType", "bill"}, {"eventId", 5}, {"amount", -40}}}) {
    SCOPED_TRACE(args.dump());
    auto negative = call("mark_complete", args);
    EXPECT_FALSE(negative.ok);
    EXPECT_EQ(json::parse(negative.json)["detail"], "mark_complete: invalid: amount must be non-negative");
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(CompletionCommands, ATickOfNoItemOfItsTypeIsRefused) {
  // One good tick goes in first, so the final check shows that the refusals neither added a row
  // nor disturbed an existing one.
  answer("mark_complete", {{"eventType", "bill"}, {"eventId", 1}});
  struct Case {
    const char* type;
    int id;  // an item of another type has this id, so only the type's own table counts
    const char* detail;
  };
  // The texts are exact and do not always repeat the event type sent: "income" is answered as
  // income_stream and "one_time_expense" as one_time_expenses.
  const Case cases[] = {
      {"bill", 3, "mark_complete: invalid: bill 3 not found"},
      {"income", 4, "mark_complete: invalid: income_stream 4 not found"},
      {"one_time_income", 1, "mark_complete: invalid: one_time_income 1 not found"},
      {"one_time_expense", 2, "mark_complete: invalid: one_time_expenses 2 not found"},
      {"transfer", 9, "mark_complete: invalid: transfer 9 not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto reply = call("mark_complete", {{"eventType", c.type}, {"eventId", c.id}, {"month", "2026-12"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(testing_support::code_and_detail(json::parse(reply.json)),
              (json{{"code", "error"}, {"detail", c.detail}}));
  }
  EXPECT_EQ(stored(), json::array({{"bill", 1, "2026-06-01", 0, nullptr}}));
}

TEST_F(CompletionCommands, MarkingTwiceKeepsTheRowAndTakesTheNewAmount) {
  json args = {{"eventType", "transfer"}, {"eventId", 3}, {"amount", 100}};
  auto first = answer("mark_complete", args);
  args["amount"] = 250;
  auto second = answer("mark_complete", args);
  // Equal answers mean the same id and the same completed_at, so the second tick did not replace
  // the row. The change from 100 to 250 cannot show here, because the amount is not part of the
  // answer; only the stored row tells.
  EXPECT_EQ(first, second);
  EXPECT_EQ(stored(), json::array({{"transfer", 3, "2026-06-01", 0, 250.0}}));
  // A tick again without an amount keeps the one recorded.
  args.erase("amount");
  EXPECT_EQ(answer("mark_complete", args), first);
  EXPECT_EQ(stored(), json::array({{"transfer", 3, "2026-06-01", 0, 250.0}}));
}

// A tick names a payment the item makes: in a month inside its window that
// its schedule pays in, under the occurrence the projection looks up.
TEST_F(CompletionCommands, ATickOfAPaymentTheItemDoesNotMakeIsRefused) {
  // The window of 2027 gives a month to refuse on either side, December 2026 and January 2028. The
  // cap of 1000 matters only to the projection at the end of the test.
  add_rows("transfers", {{"id", 10},
                         {"label", "Later"},
                         {"from_account_id", 1},
                         {"to_account_id", 2},
                         {"frequency", "monthly"},
                         {"amount_mode", "fixed"},
                         {"amount", 100},
                         {"stop_after_total", 1000},
                         {"start_month", "2027-01-01"},
                         {"end_month", "2027-12-01"}});
  // Quarterly from January 2026 means April is paid and February is not. January 2027 would fit
  // the rhythm but lies past the end month, so schedule and window are tested apart.
  add_rows("bills", {{"id", 11},
                     {"label", "Insurance"},
                     {"default_amount", 10},
                     {"frequency", "quarterly"},
                     {"start_month", "2026-01-01"},
                     {"end_month", "2026-12-01"}});
  add_rows("bills", {{"id", 12},
                     {"label", "Cleaner"},
                     {"default_amount", 10},
                     {"frequency", "every_2_weeks"},
                     {"pay_anchor_date", "2026-06-05"},
                     {"start_month", "2026-01-01"}});
  struct Case {
    const char* type;
    int id;
    const char* month;
    int occurrence;
    const char* detail;  // nullptr: taken
  };
  const Case cases[] = {
      {"transfer", 10, "2020-01", 0, "transfer 10 has no payment 0 in January 2020"},
      {"transfer", 10, "2026-12", 0, "transfer 10 has no payment 0 in December 2026"},
      {"transfer", 10, "2028-01", 0, "transfer 10 has no payment 0 in January 2028"},
      {"transfer", 10, "2027-01", 1, "transfer 10 has no payment 1 in January 2027"},
      {"transfer", 10, "2027-01", 0, nullptr},
      {"bill", 11, "2026-02", 0, "bill 11 has no payment 0 in February 2026"},
      {"bill", 11, "2027-01", 0, "bill 11 has no payment 0 in January 2027"},
      {"bill", 11, "2026-04", 0, nullptr},
      {"bill", 4, "2024-12", 0, "bill 4 has no payment 0 in December 2024"},
      {"bill", 4, "2026-06", 3, "bill 4 has no payment 3 in June 2026"},
      {"bill", 4, "2026-06", 1, "bill 4 has no payment 1 in June 2026"},
      // Paid on 5 and 19 June: payments 1 and 2, not the whole month.
      {"bill", 12, "2026-06", 2, nullptr},
      {"bill", 12, "2026-06", 0, "bill 12 has no payment 0 in June 2026"},
      {"bill", 12, "2026-06", 3, "bill 12 has no payment 3 in June 2026"},
      {"income", 3, "2026-06", 0, "income_stream 3 has no payment 0 in June 2026"},
      {"income", 3, "2026-06", 5, "income_stream 3 has no payment 5 in June 2026"},
      {"income", 2, "2025-12", 0, "income_stream 2 has no payment 0 in December 2025"},
      {"one_time_expense", 9, "2026-07", 0, "one_time_expenses 9 has no payment 0 in July 2026"},
      {"one_time_income", 9, "2026-06", 1, "one_time_income 9 has no payment 1 in June 2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {} {}", c.type, c.id, c.month, c.occurrence));
    // Read anew for each case, because the cases that are taken change the file.
    const std::string before = file_bytes();
    auto reply = call(
        "mark_complete",
        {{"eventType", c.type}, {"eventId", c.id}, {"month", c.month}, {"occurrence", c.occurrence}, {"amount", 400}});
    if (c.detail == nullptr) {
      EXPECT_TRUE(reply.ok) << reply.json;
      continue;
    }
    EXPECT_EQ(testing_support::code_and_detail(json::parse(reply.json)),
              (json{{"code", "error"}, {"detail", fmt::format("mark_complete: invalid: {}", c.detail)}}));
    EXPECT_EQ(file_bytes(), before);
  }
  // Only the tick of a month it runs counts towards the transfer's cap: after
  // the 400 recorded in January 2027 the 600 left moves, 100 a month.
  auto moved = answer("project", {{"req", {{"start_month", "2027-01"}, {"end_month", "2027-12"}}}});
  // Had one refused tick of 400 been stored and counted as well, only 200 of the 1000 would be
  // left to move.
  double total = 0;
  for (const auto& [key, month] : moved["months"].items()) {
    for (const auto& t : month["transfers"]) {
      // The fixture's own transfers also move 100 a month in 2027, so the sum must be limited to
      // id 10. The number check comes before the read because converting a null to double throws.
      if (t["id"] == 10 && t["moved"].is_number()) total += t["moved"].get<double>();
    }
  }
  EXPECT_DOUBLE_EQ(total, 600.0);
}

// A live stream pays only while its scenario is in force: a tick of a month
// under another scenario is refused (the projection would read it as income
// already received and hide it); a what-if session's stream is not the live
// checklist's to tick.
TEST_F(CompletionCommands, AStreamIsTickedOnlyWhileItsScenarioIsInForce) {
  add_rows("scenarios", json::parse(R"({"id": 2, "name": "New job", "is_baseline": 0})"));
  // Scenario 1 is in force up to August 2026 and scenario 2 from September on. Streams 2 and 20
  // are therefore ticked on both sides of the switch, with opposite results.
  add_rows("scenario_switches", json::parse(R"({"id": 1, "to_scenario_id": 2, "switch_month": "2026-09-01"})"));
  add_rows("sandbox_sessions", json::parse(R"({"id": 1, "label": "What if"})"));
  // Stream 21 belongs to scenario 1, which is no longer in force in the month it is ticked for,
  // September. The expected refusal still names the what-if, so that reason is given ahead of the
  // scenario one.
  add_rows("income_streams", json::parse(R"([
      {"id": 20, "scenario_id": 2, "label": "New pay", "amount": 100, "start_month": "2026-01-01"},
      {"id": 21, "scenario_id": 1, "label": "Side", "amount": 100, "start_month": "2026-01-01",
       "sandbox_session_id": 1}
    ])"));
  struct Case {
    int id;
    const char* month;
    const char* detail;  // nullptr: taken
  };
  const Case cases[] = {
      {2, "2026-08", nullptr},
      {2, "2026-09", "income_stream 2 is not paid in September 2026: its scenario is not the one in force that month"},
      {20, "2026-08", "income_stream 20 is not paid in August 2026: its scenario is not the one in force that month"},
      {20, "2026-09", nullptr},
      {21, "2026-09", "income_stream 21 is in what-if \"What if\", not in the live plan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.id, c.month));
    const std::string before = file_bytes();
    auto reply = call("mark_complete", {{"eventType", "income"}, {"eventId", c.id}, {"month", c.month}});
    if (c.detail == nullptr) {
      EXPECT_TRUE(reply.ok) << reply.json;
      continue;
    }
    EXPECT_EQ(testing_support::code_and_detail(json::parse(reply.json)),
              (json{{"code", "error"}, {"detail", fmt::format("mark_complete: invalid: {}", c.detail)}}));
    // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both files.
    EXPECT_TRUE(file_bytes() == before);
  }
}

TEST_F(CompletionCommands, UnmarkingRemovesExactlyThatKey) {
  for (int occurrence : {1, 2, 3}) {
    answer("mark_complete", {{"eventType", "income"}, {"eventId", 3}, {"occurrence", occurrence}});
  }
  // The same stream and occurrence in another month: unmarking occurrence 1 of June below must
  // leave this one, which it would not if the month were left out of the key.
  answer("mark_complete", {{"eventType", "income"}, {"eventId", 3}, {"month", "2026-07"}, {"occurrence", 1}});

  // Success is answered with JSON null, as the command has no row to return.
  EXPECT_EQ(answer("mark_incomplete", {{"eventType", "income"}, {"eventId", 3}, {"occurrence", 1}}), nullptr);
  EXPECT_EQ(answer("mark_incomplete", {{"eventType", "income"}, {"eventId", 3}, {"occurrence", 3}}), nullptr);
  // A key without a mark is not an error.
  EXPECT_EQ(answer("mark_incomplete", {{"eventType", "bill"}, {"eventId", 2}}), nullptr);
  EXPECT_EQ(stored(), json::array({{"income", 3, "2026-06-01", 2, nullptr}, {"income", 3, "2026-07-01", 1, nullptr}}));
}

TEST_F(CompletionCommands, ARefusedWriteLeavesTheTableAsItWas) {
  // This tick has to come before the refusal is set up, or it would fail too. Bill 2 is otherwise
  // a valid tick for June, so its failure comes from the refused insert and not from the checks on
  // the item.
  answer("mark_complete", {{"eventType", "bill"}, {"eventId", 1}});
  refuse("event_completions", db::plan_rows::Change::Insert, "frozen", /*after=*/true);
  EXPECT_FALSE(call("mark_complete", {{"eventType", "bill"}, {"eventId", 2}}).ok);
  EXPECT_EQ(stored(), json::array({{"bill", 1, "2026-06-01", 0, nullptr}}));
}

}  // namespace
}  // namespace app
