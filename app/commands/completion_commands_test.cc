/*
 * Runs the two checklist commands against a plan filled with a few known items and compares the
 * stored marks with what each call should leave behind. The fixture adds the items before each
 * test, and stored() reads the marks back as plain arrays that a test can compare whole. The tests
 * cover how month, occurrence and amount are stored, ticks of items that do not exist, repeated
 * ticks, removal by exact key, and a write that the database refuses. Many expectations rest on
 * ids that one kind of item has and another lacks, so a change to the fixture's ids can empty a
 * test of its meaning.
 */
#include <gtest/gtest.h>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

class CompletionCommands : public CommandTest {
 protected:
  // The items the ticks name: a tick of an item that does not exist is
  // refused.
  void SetUp() override {
    CommandTest::SetUp();
    // The accounts go in ahead of the transfers below, which name 1 and 2 as their two ends.
    add_rows("accounts", json::parse(R"([{"id": 1, "name": "Checking"}, {"id": 2, "name": "Savings"}])"));
    // Id 3 is left out on purpose: it belongs to a transfer, and a later test expects a tick of
    // bill 3 to be refused.
    for (int id : {1, 2, 4, 5}) {
      add_rows("bills", {{"id", id}, {"label", "Bill"}, {"default_amount", 10}, {"start_month", "2026-01-01"}});
    }
    add_rows("income_streams",
             {{"id", 2}, {"scenario_id", 1}, {"label", "Pay"}, {"amount", 100}, {"start_month", "2026-01-01"}});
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
    // Both one-time items share id 9, which no transfer has, so a tick of transfer 9 can be
    // refused although the number is in use elsewhere.
    add_rows("one_time_expenses", {{"id", 9}, {"label", "Repair"}, {"amount", 50}, {"planned_month", "2026-06-01"}});
    add_rows("one_time_income", {{"id", 9}, {"label", "Gift"}, {"amount", 50}, {"planned_month", "2026-06-01"}});
  }

  // (month, occurrence, amount or null) of every stored mark, in id order.
  json stored() {
    json out = json::array();
    // The empty object sets no condition on the rows, and the order by id lets tests compare the
    // whole array, so an extra or missing mark fails as well as a wrong one.
    for (const auto& r : stored_rows("event_completions", {"event_type", "event_id", "month", "occurrence", "amount"},
                                     json::object(), {"id"})) {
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
  // Calls without a month, or with null, expect 2026-06-01. An amount sent for income is stored as
  // null, while a transfer's amount of 0 is stored as 0.0, so zero must not be treated as absent.
  const Case cases[] = {
      {{{"eventType", "bill"}, {"eventId", 4}}, {"bill", 4, "2026-06-01", 0, nullptr}},
      {{{"eventType", "bill"}, {"eventId", 4}, {"month", "2025-03"}}, {"bill", 4, "2025-03-01", 0, nullptr}},
      // A tick is for a month: a day names its month.
      {{{"eventType", "bill"}, {"eventId", 4}, {"month", "2025-03-15"}}, {"bill", 4, "2025-03-01", 0, nullptr}},
      {{{"eventType", "bill"}, {"eventId", 4}, {"month", "2025-3-5"}}, {"bill", 4, "2025-03-01", 0, nullptr}},
      {{{"eventType", "income"}, {"eventId", 2}, {"occurrence", 5}, {"month", nullptr}},
       {"income", 2, "2026-06-01", 5, nullptr}},
      {{{"eventType", "bill"}, {"eventId", 5}, {"amount", 40}}, {"bill", 5, "2026-06-01", 0, 40.0}},
      {{{"eventType", "income"}, {"eventId", 2}, {"amount", 40}}, {"income", 2, "2026-06-01", 0, nullptr}},
      {{{"eventType", "transfer"}, {"eventId", 6}, {"amount", 250}}, {"transfer", 6, "2026-06-01", 0, 250.0}},
      {{{"eventType", "transfer"}, {"eventId", 7}, {"amount", 0}}, {"transfer", 7, "2026-06-01", 0, 0.0}},
      {{{"eventType", "one_time_expense"}, {"eventId", 9}, {"occurrence", nullptr}},
       {"one_time_expense", 9, "2026-06-01", 0, nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // Each case starts from a freshly built plan, so stored() can be compared with a single row.
    // The pair keeps set-up and tear-down balanced, because the framework still runs its own
    // TearDown after the last case.
    TearDown();
    SetUp();
    auto row = answer("mark_complete", c.args);
    EXPECT_EQ(stored(), json::array({c.row}));
    // Exactly the six keys; the amount is never answered.
    EXPECT_EQ(row.size(), 6u) << row.dump();
    EXPECT_EQ(row["event_type"], c.row[0]);
    EXPECT_EQ(row["event_id"], c.row[1]);
    EXPECT_EQ(row["month"], c.row[2]);
    EXPECT_EQ(row["occurrence"], c.row[3]);
    EXPECT_TRUE(row["id"].is_number_integer());
    EXPECT_TRUE(row["completed_at"].is_string());
  }
  // An amount below 0 is refused rather than dropped, for a transfer and a
  // bill alike.
  const json before = stored();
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
  // One valid tick comes first, so the check at the end shows that the refusals neither added a
  // mark nor disturbed an existing one.
  answer("mark_complete", {{"eventType", "bill"}, {"eventId", 1}});
  struct Case {
    const char* type;
    int id;  // an item of another type has this id, so only the type's own table counts
    const char* detail;
  };
  // Bill 3 exists only as a transfer, income 4 only as a bill, and transfer 9 only as one-time
  // items. The name in the detail is not always the event type sent: "income" is reported as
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
    auto reply = call("mark_complete", {{"eventType", c.type}, {"eventId", c.id}, {"month", "2026-12-15"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(json::parse(reply.json), (json{{"code", "error"}, {"detail", c.detail}}));
  }
  EXPECT_EQ(stored(), json::array({{"bill", 1, "2026-06-01", 0, nullptr}}));
}

TEST_F(CompletionCommands, MarkingTwiceKeepsTheFirstRow) {
  json args = {{"eventType", "transfer"}, {"eventId", 3}, {"amount", 100}};
  auto first = answer("mark_complete", args);
  args["amount"] = 250;
  auto second = answer("mark_complete", args);
  // The whole answers are compared, id and completed_at included, so a second call that replaced
  // the row with a new one would not pass unnoticed by its id.
  EXPECT_EQ(first, second);
  EXPECT_EQ(stored(), json::array({{"transfer", 3, "2026-06-01", 0, 100.0}}));
}

// Four marks are set: June with occurrences 0, 1 and 2, and July with 0. The first removal takes
// June 1, and the second, sent without an occurrence, takes June 0. June 2 and July 0 must remain,
// which shows that both month and occurrence count in the match.
TEST_F(CompletionCommands, UnmarkingRemovesExactlyThatKey) {
  for (int occurrence : {0, 1, 2}) {
    answer("mark_complete", {{"eventType", "income"}, {"eventId", 2}, {"occurrence", occurrence}});
  }
  answer("mark_complete", {{"eventType", "income"}, {"eventId", 2}, {"month", "2026-07"}});

  EXPECT_EQ(answer("mark_incomplete", {{"eventType", "income"}, {"eventId", 2}, {"occurrence", 1}}), nullptr);
  EXPECT_EQ(answer("mark_incomplete", {{"eventType", "income"}, {"eventId", 2}, {"month", "2026-06"}}), nullptr);
  // A key without a mark is not an error.
  EXPECT_EQ(answer("mark_incomplete", {{"eventType", "bill"}, {"eventId", 2}}), nullptr);
  EXPECT_EQ(stored(), json::array({{"income", 2, "2026-06-01", 2, nullptr}, {"income", 2, "2026-07-01", 0, nullptr}}));
}

TEST_F(CompletionCommands, ARefusedWriteLeavesTheTableAsItWas) {
  answer("mark_complete", {{"eventType", "bill"}, {"eventId", 1}});
  // Set only after bill 1 is ticked, since it refuses inserts into the table of marks and would
  // stop that tick too.
  refuse("event_completions", db::plan_rows::Change::Insert, "frozen", /*after=*/true);
  // Bill 2 exists in the fixture, so the failure comes from the refused insert and not from the
  // check that the item exists.
  EXPECT_FALSE(call("mark_complete", {{"eventType", "bill"}, {"eventId", 2}}).ok);
  EXPECT_EQ(stored(), json::array({{"bill", 1, "2026-06-01", 0, nullptr}}));
}

}  // namespace
}  // namespace app
