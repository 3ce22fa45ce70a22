/*
 * Drives the commands for a what-if session's own streams, bills, cut-offs and stops through the
 * command interface, then checks the JSON answers, the stored rows and the projections that
 * follow. The fixture lays down one live stream and bill plus two sessions, so a test can tell a
 * session's own item from a live one and from another session's. Two table tests cover refusals,
 * others cover field defaults, updates, deletes and lists, and the last three follow a session's
 * items into projections and scenario deletion. Ids 1 and 2 in the tests refer to the rows of
 * SetUp, so changing those rows changes the expected messages, counts and balances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "app/commands/what_if/sandbox_test_support.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::SandboxCommandTest;

// Today is 2026-06-15 in these tests (the fixture's clock).
class SandboxItemCommands : public SandboxCommandTest {
 protected:
  // Checking with live pay (stream 1) and rent (bill 1); sessions 1 and 2,
  // session 2 holding stream 2 and bill 2.
  void SetUp() override {
    // The base set-up comes first, because the rows below are added to the plan it prepares.
    SandboxCommandTest::SetUp();
    // Live pay and rent both take id 1. The messages that place item 1 in the live plan, and the
    // projections worked out by hand further down, rest on these two rows.
    add_live_pay_and_rent();
    // Sessions go in before the stream and the bill that name session 2. Their labels matter as
    // well: refusals quote them, as in `not in what-if "Mine"`.
    add_rows("sandbox_sessions", json::parse(R"([
        {"id": 1, "label": "Mine"},
        {"id": 2, "label": "Other"}
      ])"));
    // What makes this stream session 2's is `sandbox_session_id`; it still carries a scenario like
    // a live stream. Session 1 can therefore be tested against an item that exists but is not its
    // own.
    add_rows("income_streams", json::parse(R"(
        {"id": 2, "scenario_id": 1, "label": "Theirs", "amount": 10, "start_month": "2026-01-01",
         "sandbox_session_id": 2}
      )"));
    // The rows are written straight to the table, so the amount goes by its column name
    // `default_amount`, whereas a command body calls it `amount`.
    add_rows("bills", json::parse(R"(
        {"id": 2, "label": "Theirs", "default_amount": 10, "start_month": "2026-01-01", "sandbox_session_id": 2}
      )"));
  }

  // Creates a stream through the command and hands back its answer, from which callers take the
  // new `id`. Session 1 is the default, so a test names a session only when it needs another.
  json stream(const json& body, std::int64_t session = 1) {
    return answer("create_sandbox_stream", {{"sandboxId", session}, {"body", body}});
  }
  // The bill's counterpart of `stream`, with the same default session.
  json bill(const json& body, std::int64_t session = 1) {
    return answer("create_sandbox_bill", {{"sandboxId", session}, {"body", body}});
  }
};

// The list is matched as part of the message text, so the order of the names and the blank after
// each comma count, not just the set of values.
const std::string kStreamList =
    R"(["weekly", "every_2_weeks", "twice_a_month", "monthly", "every_2_months", "quarterly", "semiannual", "annual", "when_planned"])";
// Shorter than the stream list: `weekly`, `twice_a_month` and `when_planned` are missing, which is
// why a weekly bill is refused below while a weekly stream gets as far as the pay date check.
const std::string kBillList = R"(["every_2_weeks", "monthly", "every_2_months", "quarterly", "semiannual", "annual"])";
// Expected when a stream's frequency needs a known payday and the body gives none, as for `weekly`
// without `pay_anchor_date`.
const std::string kPayday = "Pick the next payday: Merivane uses it to find all the other paydays.";
// The same rule in a bill's words; the two texts are kept apart so that a stream's wording in a
// bill's refusal fails the test.
const std::string kPaymentDate = "Pick the next payment date: Merivane uses it to find all the other payment dates.";

TEST_F(SandboxItemCommands, StreamAndCutoffRefusals) {
  // A body that is accepted as it stands, so each refusal built from it comes from the field a
  // case changes, or from the session or item it names.
  const json ok = {{"label", "Side"}, {"amount", 100}, {"start_month", "2026-07-01"}};
  // Copies `ok` and lets `extra` overwrite or add keys, leaving `ok` itself untouched for the next
  // case. For example, with({{"amount", -500}}) still has the label and start month, so the amount
  // is the sole fault.
  auto with = [&](json extra) {
    json b = ok;
    b.update(extra);
    return b;
  };
  // The prefix tells which layer refused. A body reader's message goes back bare, as in `label
  // required`, while a writer's failure comes behind the command's name and `invalid: `.
  const std::string create = "create_sandbox_stream: invalid: ";
  const std::string update = "update_sandbox_stream: invalid: ";
  // Cases with two faults pin the order of the checks. A body without a label whose start_month is
  // 5 answers `label required`, and an income_stream_id of 1.0 is refused as no whole number
  // before the absent cutoff_month is noticed. Updating stream 77, which does not exist, with
  // raise_month 13 answers the raise month, so the fields are checked before the item is looked
  // up. Reordering checks in a reader or writer changes these answers even when the same bodies
  // stay refused.
  expect_refused({
      {"create_sandbox_stream", {{"sandboxId", 1}, {"body", json::object()}}, "label required"},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", {{"label", "a"}, {"amount", "100"}}}},
       "amount must be a number"},
      {"create_sandbox_stream", {{"sandboxId", 1}, {"body", {{"label", "a"}, {"amount", 1}}}}, "start_month required"},
      {"create_sandbox_stream", {{"sandboxId", 1}, {"body", {{"amount", 1}, {"start_month", 5}}}}, "label required"},
      {"create_sandbox_stream", {{"sandboxId", 1}, {"body", with({{"start_month", 5}})}}, "start_month must be text"},
      {"create_sandbox_stream", {{"sandboxId", 1}, {"body", with({{"frequency", 7}})}}, "frequency must be text"},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"deposit_account_id", "1"}})}},
       "deposit_account_id must be a whole number"},
      // The checks come in the live writer's order: frequency, pay date,
      // raise month, months.
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"raise_month", 13}, {"frequency", "daily"}})}},
       create + "frequency must be one of " + kStreamList},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"raise_month", 0}})}},
       create + "raise_month must be 1-12, got 0"},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"frequency", "daily"}, {"start_month", "x"}})}},
       create + "frequency must be one of " + kStreamList},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"frequency", "weekly"}, {"start_month", "x"}})}},
       create + kPayday},
      // Blanks are no day: refused as every day field refuses one.
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"frequency", "every_2_weeks"}, {"pay_anchor_date", " \t"}})}},
       "pay_anchor_date must be a date (YYYY-MM-DD)"},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"frequency", "weekly"}, {"pay_anchor_date", "2026-02-30"}})}},
       "pay_anchor_date must be a date (YYYY-MM-DD)"},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"start_month", "2031/07"}})}},
       create + "bad start_month: 2031/07"},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"start_month", "2031-13"}, {"end_month", "x"}})}},
       create + "bad start_month: 2031-13"},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"end_month", "2031-7"}})}},
       create + "bad end_month: 2031-7"},
      {"create_sandbox_stream", {{"sandboxId", 9}, {"body", ok}}, create + "sandbox_session 9 not found"},
      // A negative payment would be taken from the user, not paid to them.
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"amount", -500}})}},
       create + "amount must be non-negative"},
      {"update_sandbox_stream",
       {{"sandboxId", 2}, {"streamId", 2}, {"body", with({{"amount", -0.01}})}},
       update + "amount must be non-negative"},
      {"create_sandbox_stream",
       {{"sandboxId", 1}, {"body", with({{"deposit_account_id", 99}})}},
       "create_sandbox_stream: invalid: account 99 not found"},
      {"update_sandbox_stream",
       {{"sandboxId", 1}, {"streamId", 1}, {"body", ok}},
       update + "income_stream 1 is in the live plan, not in what-if \"Mine\""},
      {"update_sandbox_stream",
       {{"sandboxId", 1}, {"streamId", 2}, {"body", ok}},
       update + "income_stream 2 is in what-if \"Other\", not in what-if \"Mine\""},
      {"update_sandbox_stream",
       {{"sandboxId", 1}, {"streamId", 77}, {"body", with({{"raise_month", 13}})}},
       update + "raise_month must be 1-12, got 13"},
      {"update_sandbox_stream", {{"sandboxId", 1}, {"body", ok}}, "update_sandbox_stream: streamId required"},
      {"create_sandbox_cutoff",
       {{"sandboxId", 1}, {"body", {{"cutoff_month", "2026-08"}}}},
       "income_stream_id required"},
      {"create_sandbox_cutoff",
       {{"sandboxId", 1}, {"body", {{"income_stream_id", 1.0}}}},
       "income_stream_id must be a whole number"},
      {"create_sandbox_cutoff", {{"sandboxId", 1}, {"body", {{"income_stream_id", 1}}}}, "cutoff_month required"},
      {"create_sandbox_cutoff",
       {{"sandboxId", 1}, {"body", {{"income_stream_id", 1}, {"cutoff_month", "2026-8"}}}},
       "create_sandbox_cutoff: invalid: bad cutoff_month: 2026-8"},
      {"create_sandbox_cutoff",
       {{"sandboxId", 9}, {"body", {{"income_stream_id", 1}, {"cutoff_month", "2026-08"}}}},
       "create_sandbox_cutoff: invalid: sandbox_session 9 not found"},
  });
}

TEST_F(SandboxItemCommands, BillAndStopRefusals) {
  // Uses `amount`, the name a session's bill body has for what is stored as `default_amount`.
  const json ok = {{"label", "Gym"}, {"amount", 50}, {"start_month", "2026-07-01"}};
  // Works as in the stream test: a changed copy of the good body for each case.
  auto with = [&](json extra) {
    json b = ok;
    b.update(extra);
    return b;
  };
  // As for streams, these prefixes mark refusals that come from the writer; the cases without one
  // end in the body reader or at the arguments.
  const std::string create = "create_sandbox_bill: invalid: ";
  const std::string update = "update_sandbox_bill: invalid: ";
  // A body giving `default_amount` is answered with `amount required`, so the column's name is no
  // substitute for the field's. A null start_month counts as missing, not as the wrong type, while
  // a stop_month of 202608 is present and refused as not being text. The weekly case supplies a
  // good pay date so that only the frequency can be at fault, and `annually` shows that frequency
  // names must match exactly.
  expect_refused({
      {"create_sandbox_bill", {{"sandboxId", 1}, {"body", "Gym"}}, "body must be an object"},
      {"create_sandbox_bill", {{"sandboxId", 1}, {"body", {{"label", "a"}, {"default_amount", 5}}}}, "amount required"},
      {"create_sandbox_bill",
       {{"sandboxId", 1}, {"body", {{"label", "a"}, {"amount", 5}, {"start_month", nullptr}}}},
       "start_month required"},
      {"create_sandbox_bill",
       {{"sandboxId", 1}, {"body", with({{"frequency", "weekly"}, {"pay_anchor_date", "2026-06-01"}})}},
       create + "frequency must be one of " + kBillList},
      // A bill's wording, as for a live bill.
      {"create_sandbox_bill",
       {{"sandboxId", 1}, {"body", with({{"frequency", "every_2_weeks"}})}},
       create + kPaymentDate},
      {"create_sandbox_bill",
       {{"sandboxId", 1}, {"body", with({{"frequency", "every_2_weeks"}, {"pay_anchor_date", "June 1"}})}},
       "pay_anchor_date must be a date (YYYY-MM-DD)"},
      {"create_sandbox_bill",
       {{"sandboxId", 1}, {"body", with({{"end_month", "2031-00"}})}},
       create + "bad end_month: 2031-00"},
      {"create_sandbox_bill", {{"sandboxId", 9}, {"body", ok}}, create + "sandbox_session 9 not found"},
      {"create_sandbox_bill",
       {{"sandboxId", 1}, {"body", with({{"amount", -50}})}},
       create + "amount must be non-negative"},
      {"update_sandbox_bill",
       {{"sandboxId", 2}, {"billId", 2}, {"body", with({{"amount", -1}})}},
       update + "amount must be non-negative"},
      {"update_sandbox_bill",
       {{"sandboxId", 2}, {"billId", 2}, {"body", with({{"pay_from_account_id", 99}})}},
       "update_sandbox_bill: invalid: account 99 not found"},
      {"update_sandbox_bill",
       {{"sandboxId", 1}, {"billId", 1}, {"body", ok}},
       update + "bill 1 is in the live plan, not in what-if \"Mine\""},
      {"update_sandbox_bill",
       {{"sandboxId", 1}, {"billId", 2}, {"body", ok}},
       update + "bill 2 is in what-if \"Other\", not in what-if \"Mine\""},
      {"update_sandbox_bill",
       {{"sandboxId", 2}, {"billId", 2}, {"body", with({{"frequency", "annually"}})}},
       update + "frequency must be one of " + kBillList},
      {"create_sandbox_bill_stop",
       {{"sandboxId", 1}, {"body", {{"bill_id", "1"}, {"stop_month", "2026-08"}}}},
       "bill_id must be a whole number"},
      {"create_sandbox_bill_stop",
       {{"sandboxId", 1}, {"body", {{"bill_id", 1}, {"stop_month", 202608}}}},
       "stop_month must be text"},
      {"create_sandbox_bill_stop",
       {{"sandboxId", 1}, {"body", {{"bill_id", 1}, {"stop_month", "Aug 2026"}}}},
       "create_sandbox_bill_stop: invalid: bad stop_month: Aug 2026"},
      {"create_sandbox_bill_stop",
       {{"sandboxId", 9}, {"body", {{"bill_id", 1}, {"stop_month", "2026-08"}}}},
       "create_sandbox_bill_stop: invalid: sandbox_session 9 not found"},
      {"delete_sandbox_bill", {{"sandboxId", 1}}, "delete_sandbox_bill: billId required"},
  });
}

// Feeds one body per case and compares the answer field by field, to fix the defaults and the
// normal forms that creation applies. A month without a day gains the first, so 2031-07 becomes
// 2031-07-01. An absent raise month is taken from the start month, so a start in September gives
// 9. A pay date survives only with a frequency that uses it.
TEST_F(SandboxItemCommands, StreamFieldsAsStored) {
  // One body and the answer expected for it. The expected fields are JSON values rather than
  // strings and numbers, so that nullptr can stand for a null in the answer.
  struct Case {
    std::string what;
    json body;
    json frequency, anchor, start, end, raise, deposit, rate;
  };
  // Values after each body follow the order of the struct's members: frequency, anchor, start,
  // end, raise, deposit, rate. In `anchor dropped` the frequency defaults to monthly, so the given
  // pay date is stored as null; in `anchor trimmed` the two-week frequency keeps it, without the
  // blanks around it. The last case gives raise month 4 against a January start, which shows that
  // a given value wins over the derived 1.
  const Case cases[] = {
      {"defaults",
       {{"label", "a"}, {"amount", 100}, {"start_month", "2031-09-01"}},
       "monthly",
       nullptr,
       "2031-09-01",
       nullptr,
       9,
       nullptr,
       nullptr},
      {"month without day",
       {{"label", "a"}, {"amount", 100}, {"start_month", "2031-07"}, {"end_month", "2032-02"}},
       "monthly",
       nullptr,
       "2031-07-01",
       "2032-02-01",
       7,
       nullptr,
       nullptr},
      {"frequency null",
       {{"label", "a"}, {"amount", 1}, {"start_month", "2031-11-01"}, {"frequency", nullptr}},
       "monthly",
       nullptr,
       "2031-11-01",
       nullptr,
       11,
       nullptr,
       nullptr},
      {"anchor dropped",
       {{"label", "a"}, {"amount", 1}, {"start_month", "2031-01-01"}, {"pay_anchor_date", "2030-01-03"}},
       "monthly",
       nullptr,
       "2031-01-01",
       nullptr,
       1,
       nullptr,
       nullptr},
      {"anchor trimmed",
       {{"label", "a"},
        {"amount", 1},
        {"start_month", "2031-01-01"},
        {"frequency", "every_2_weeks"},
        {"pay_anchor_date", " 2030-01-03 "}},
       "every_2_weeks",
       "2030-01-03",
       "2031-01-01",
       nullptr,
       1,
       nullptr,
       nullptr},
      {"raise given, account, rate",
       {{"label", "a"},
        {"amount", 1},
        {"start_month", "2031-01-01"},
        {"raise_month", 4},
        {"deposit_account_id", 1},
        {"escalation_rate", 0.03}},
       "monthly",
       nullptr,
       "2031-01-01",
       nullptr,
       4,
       1,
       0.03},
  };
  for (const auto& c : cases) {
    // Puts the case's name into a failure's output, since the expectations below are the same
    // lines for each case.
    SCOPED_TRACE(c.what);
    auto r = stream(c.body);
    EXPECT_EQ(r["frequency"], c.frequency);
    EXPECT_EQ(r["pay_anchor_date"], c.anchor);
    EXPECT_EQ(r["start_month"], c.start);
    EXPECT_EQ(r["end_month"], c.end);
    EXPECT_EQ(r["raise_month"], c.raise);
    EXPECT_EQ(r["deposit_account_id"], c.deposit);
    EXPECT_EQ(r["escalation_rate"], c.rate);
    EXPECT_EQ(r["sandbox_session_id"], 1);
    // Both sides are read as doubles, so a body's whole number 100 compares with the stored amount
    // by value.
    EXPECT_EQ(r["amount"].get<double>(), c.body["amount"].get<double>());
    EXPECT_EQ(r["notes"], nullptr);
    // The count catches a field added to the answer, which the reads by name above would not
    // notice.
    EXPECT_EQ(r.size(), 12u);
  }
}

// Follows the choice of scenario for a new stream through three states: several scenarios flagged
// as baseline, none flagged with exactly 1, and scenario 1 gone. The stored rows are read for this
// because the scenario is checked in the table, not in the command's answer.
TEST_F(SandboxItemCommands, NewStreamsJoinTheBaselineScenario) {
  // Two scenarios share the flag value 1 to test the tie, and one holds 2 to test a value that is
  // neither 0 nor 1.
  add_rows("scenarios", json::parse(R"([
      {"id": 5, "name": "b5", "is_baseline": 1},
      {"id": 6, "name": "b6", "is_baseline": 1},
      {"id": 7, "name": "two", "is_baseline": 2}
    ])"));
  // Scenario 1 has the lowest id, so its flag must go or it would win over 5 and 6.
  set_rows("scenarios", {{"is_baseline", 0}}, {{"id", 1}});
  // Candidates are now 5 and 6, both flagged with 1; the lower id is expected.
  const std::int64_t a = stream({{"label", "a"}, {"amount", 1}, {"start_month", "2031-01"}})["id"];
  // Leaves scenario 7, with its flag of 2, as the only one not at 0.
  for (int id : {5, 6}) set_rows("scenarios", {{"is_baseline", 0}}, {{"id", id}});
  // The 2 is not taken as a baseline for a new stream, so the choice falls back to scenario 1
  // although that one is unflagged.
  const std::int64_t b = stream({{"label", "b"}, {"amount", 1}, {"start_month", "2031-01"}})["id"];
  EXPECT_EQ(stored_rows("income_streams", {"scenario_id"}, {{"id", a}}), json::parse(R"([{"scenario_id": 5}])"));
  EXPECT_EQ(stored_rows("income_streams", {"scenario_id"}, {{"id", b}}), json::parse(R"([{"scenario_id": 1}])"));
  // Once scenario 1 is gone, its session streams move to the flagged one and
  // a new stream takes the lowest id there is instead of a missing scenario.
  answer("delete_scenario", {{"scenarioId", 1}});
  // Created after the deletion, when 5, 6 and 7 remain and scenario 1 is no longer there to fall
  // back on.
  const std::int64_t c = stream({{"label", "c"}, {"amount", 1}, {"start_month", "2031-01"}})["id"];
  // Stream b was in scenario 1 and moves to 7, so the deletion does count a flag of 2, unlike the
  // choice for a new stream. Stream c goes to 5, the lowest id left. The two rules differ, and
  // sharing one lookup between them would break one of these lines.
  EXPECT_EQ(stored_rows("income_streams", {"scenario_id"}, {{"id", b}}), json::parse(R"([{"scenario_id": 7}])"));
  EXPECT_EQ(stored_rows("income_streams", {"scenario_id"}, {{"id", c}}), json::parse(R"([{"scenario_id": 5}])"));
}

// Compares the whole answer for a bill, so that a changed default or an extra field shows up, then
// checks that the pay date is kept when the frequency uses it.
TEST_F(SandboxItemCommands, BillFieldsAsStored) {
  // No frequency is given, so the bill becomes monthly and its pay date is dropped. The start
  // month 2026-07 is stored as 2026-07-01 and also supplies the raise month, 7.
  auto r = bill({{"label", "Gym"},
                 {"amount", 45.5},
                 {"start_month", "2026-07"},
                 {"category", "health"},
                 {"pay_from_account_id", 1},
                 {"pay_anchor_date", "2026-07-03"}});
  // The id is assigned on creation, so it is copied from the answer itself; the other fields are
  // fixed values. A column added to the answer has to be added here too.
  EXPECT_EQ(r, json({{"id", r["id"]},
                     {"label", "Gym"},
                     {"default_amount", 45.5},
                     {"frequency", "monthly"},
                     {"start_month", "2026-07-01"},
                     {"end_month", nullptr},
                     {"pay_from_account_id", 1},
                     {"category", "health"},
                     {"sandbox_session_id", 1},
                     {"pay_anchor_date", nullptr},
                     {"is_seasonal", 0},
                     {"pay_to_account_id", nullptr},
                     {"is_active", 1},
                     {"sort_order", 0},
                     {"loan_is_amortized", 0},
                     {"loan_original_principal", nullptr},
                     {"loan_annual_rate", nullptr},
                     {"loan_term_months", nullptr},
                     {"loan_origination_date", nullptr},
                     {"escalation_rate", nullptr},
                     {"raise_month", 7},
                     {"is_envelope", 0},
                     {"notes", nullptr}}));
  // The same pay date as before, now with a two-week frequency, is kept instead of becoming null.
  r = bill({{"label", "Gym"},
            {"amount", 5},
            {"start_month", "2026-07"},
            {"frequency", "every_2_weeks"},
            {"pay_anchor_date", "2026-07-03"}});
  EXPECT_EQ(r["pay_anchor_date"], "2026-07-03");
  EXPECT_EQ(stored_rows("bills", {"is_active"}, {{"id", r["id"]}}), json::parse(R"([{"is_active": 1}])"));
}

// An update replaces every field (a stream's absent raise month excepted)
// and forgets the per-payment completions from this month on when the
// schedule moved.
TEST_F(SandboxItemCommands, UpdatesChangeWhatIsSentAndForgetMovedPayments) {
  // Optional fields are filled in so that the update below has something to clear. The raise month
  // is left out and becomes 3, from the March start, and the frequency is monthly by default.
  const std::int64_t s = stream({{"label", "a"},
                                 {"amount", 1},
                                 {"start_month", "2031-03"},
                                 {"end_month", "2032-01"},
                                 {"deposit_account_id", 1},
                                 {"escalation_rate", 0.1}})["id"];
  // Starts on a two-week rhythm from 2026-06-05; the updates below are measured against that
  // rhythm.
  const std::int64_t b = bill({{"label", "b"},
                               {"amount", 1},
                               {"start_month", "2031-03"},
                               {"category", "c"},
                               {"frequency", "every_2_weeks"},
                               {"pay_anchor_date", "2026-06-05"}})["id"];
  // Lays four completion marks for one item around the current month, June 2026: one in May, the
  // whole-month mark of June (occurrence 0), one June payment (occurrence 2) and one in September.
  // When the schedule moves, the June payment and the September one are forgotten, so four become
  // two. Old marks are removed first, so the count starts at four each time.
  auto marks = [&](const std::string& type, std::int64_t id) {
    remove_rows("event_completions");
    // Only the first pair names its type; the loop's list takes its element type from it, and the
    // bare braces after it are converted to that.
    for (auto [month, occurrence] :
         {std::pair{"2026-05-01", 1}, {"2026-06-01", 0}, {"2026-06-01", 2}, {"2026-09-01", 1}}) {
      add_rows("event_completions",
               {{"event_type", type}, {"event_id", id}, {"month", month}, {"occurrence", occurrence}});
    }
  };
  // Counts the whole table, which works because `marks` clears it before writing the marks of a
  // single item.
  auto left = [&] { return count_rows("event_completions"); };

  marks("income", s);
  // Moves the start month and clears the end, account and rate by sending null. None of this
  // touches the frequency or the pay date, so the marks are expected to stay.
  auto r = answer("update_sandbox_stream", {{"sandboxId", 1},
                                            {"streamId", s},
                                            {"body",
                                             {{"label", "z"},
                                              {"amount", 2},
                                              {"start_month", "2031-04"},
                                              {"end_month", nullptr},
                                              {"deposit_account_id", nullptr},
                                              {"escalation_rate", nullptr}}}});
  EXPECT_EQ(r["label"], "z");
  EXPECT_EQ(r["start_month"], "2031-04-01");
  EXPECT_EQ(r["end_month"], nullptr);
  EXPECT_EQ(r["deposit_account_id"], nullptr);
  EXPECT_EQ(r["escalation_rate"], nullptr);
  EXPECT_EQ(r["raise_month"], 3) << "an absent raise month keeps the stored one";
  EXPECT_EQ(left(), 4) << "same frequency and pay date: nothing forgotten";
  // Going from monthly to twice a month changes which payments exist, so marks for single payments
  // no longer point at the right ones.
  r = answer("update_sandbox_stream", {{"sandboxId", 1},
                                       {"streamId", s},
                                       {"body",
                                        {{"label", "z"},
                                         {"amount", 2},
                                         {"start_month", "2031-04"},
                                         {"frequency", "twice_a_month"},
                                         {"raise_month", 8}}}});
  EXPECT_EQ(r["raise_month"], 8);
  EXPECT_EQ(left(), 2) << "the May mark and the whole-month mark stay";

  // Repeats the schedule the bill was created with and leaves out the category, so this first
  // update must neither forget marks nor lose the category.
  const json bill_body = {{"label", "b"},
                          {"amount", 1},
                          {"start_month", "2031-03"},
                          {"frequency", "every_2_weeks"},
                          {"pay_anchor_date", "2026-06-05"}};
  marks("bill", b);
  r = answer("update_sandbox_bill", {{"sandboxId", 1}, {"billId", b}, {"body", bill_body}});
  EXPECT_EQ(r["category"], "c") << "an absent category keeps the stored one";
  EXPECT_EQ(left(), 4);
  // Shifts the pay date from 5 to 12 June. One week is half of the two-week rhythm, so each
  // payment falls on another day although the frequency is unchanged.
  json moved = bill_body;
  moved["pay_anchor_date"] = "2026-06-12";
  answer("update_sandbox_bill", {{"sandboxId", 1}, {"billId", b}, {"body", moved}});
  EXPECT_EQ(left(), 2);
  // The previous update left two marks, so the four are laid again before the next one.
  marks("bill", b);
  // Sends neither label nor start month: the label keeps its stored value, while the null category
  // is cleared. An absent field and a null one are thus different requests. The frequency changes
  // as well, so payments move again.
  r = answer(
      "update_sandbox_bill",
      {{"sandboxId", 1},
       {"billId", b},
       {"body", {{"amount", 3}, {"frequency", "monthly"}, {"pay_anchor_date", nullptr}, {"category", nullptr}}}});
  EXPECT_EQ(r["label"], "b");
  EXPECT_EQ(r["category"], nullptr);
  EXPECT_EQ(r["frequency"], "monthly");
  EXPECT_EQ(r["pay_anchor_date"], nullptr);
  EXPECT_EQ(left(), 2);
}

// Checks that an item has at most one end in a session, that the sessions' ends stay apart, and
// that an end for an item that does not exist is refused without a write.
TEST_F(SandboxItemCommands, OneEndPerItemAndSession) {
  // Cuts off live stream 1 in the given session, so repeated calls meet on the same item.
  auto cutoff = [&](std::int64_t session, const std::string& month) {
    return answer("create_sandbox_cutoff",
                  {{"sandboxId", session}, {"body", {{"income_stream_id", 1}, {"cutoff_month", month}}}});
  };
  // The month is answered as its first day, whichever form was sent; the third call below sends
  // the full date.
  EXPECT_EQ(cutoff(1, "2026-09"),
            json({{"income_stream_id", 1}, {"cutoff_month", "2026-09-01"}, {"sandbox_session_id", 1}}));
  cutoff(2, "2026-10");
  // A second cut-off in session 1 replaces September with July rather than joining it. Session 2's
  // October cut-off lies between the two calls, to show that the replacement stays within one
  // session.
  cutoff(1, "2026-07-01");
  // Lists give the month as `effective_month`, while the create command answers it as
  // `cutoff_month`.
  auto ends = [&](std::int64_t session) { return answer("list_sandbox_cutoffs", {{"sandboxId", session}}); };
  // An ASSERT, because the next line reads element 0 and must not run on an empty list.
  ASSERT_EQ(ends(1).size(), 1u);
  EXPECT_EQ(ends(1)[0]["effective_month"], "2026-07-01");
  ASSERT_EQ(ends(2).size(), 1u);
  EXPECT_EQ(ends(2)[0]["effective_month"], "2026-10-01");

  // A standing change at the stop's month becomes the stop; a one-month
  // change there stays beside it.
  add_rows("amount_changes", json::parse(R"([
      {"item_type": "bill", "item_id": 1, "effective_month": "2026-11-01", "kind": "set", "value": 900,
       "one_month": 0, "source": "prune", "sandbox_session_id": 1, "created_at": "2020-01-01"},
      {"item_type": "bill", "item_id": 1, "effective_month": "2026-11-01", "kind": "set", "value": 950,
       "one_month": 1, "source": "user", "sandbox_session_id": 1, "created_at": "2020-01-01"}
    ])"));
  // The stop falls on 2026-11, the month of both rows just added.
  EXPECT_EQ(
      answer("create_sandbox_bill_stop", {{"sandboxId", 1}, {"body", {{"bill_id", 1}, {"stop_month", "2026-11"}}}}),
      json({{"bill_id", 1}, {"stop_month", "2026-11-01"}, {"sandbox_session_id", 1}}));
  // The standing change has turned into the end: its kind, value and label are new, but its source
  // and creation day are the old ones, so the row was altered in place of adding another. Sorting
  // by `one_month` fixes the order of the two rows. The filter on bills leaves out the cut-offs
  // made above.
  EXPECT_EQ(stored_rows("amount_changes", {"kind", "value", "one_month", "source", "label", "created_at"},
                        {{"item_type", "bill"}}, {"one_month"}),
            json::parse(R"([
    {"kind": "ends", "value": null, "one_month": 0, "source": "prune", "label": "Zareruz: expense ends",
     "created_at": "2020-01-01"},
    {"kind": "set", "value": 950.0, "one_month": 1, "source": "user", "label": null, "created_at": "2020-01-01"}])"));

  // Deleting an end touches only the given session's.
  EXPECT_EQ(answer("delete_sandbox_cutoff", {{"sandboxId", 2}, {"streamId", 1}}), nullptr);
  // The cut-off was deleted in session 2 for the same stream, so a delete by item id alone would
  // have emptied this list too.
  EXPECT_EQ(ends(1).size(), 1u);
  EXPECT_EQ(ends(2).size(), 0u);
  EXPECT_EQ(answer("delete_sandbox_bill_stop", {{"sandboxId", 1}, {"billId", 1}}), nullptr);
  EXPECT_EQ(answer("list_sandbox_bill_stops", {{"sandboxId", 1}}), json::array());
  // An end of no item would wait for the next item to take that id.
  const std::string before = file_bytes();
  // The month is valid in both bodies, so the unknown item is the only reason to refuse.
  for (const auto& [command, body, detail] :
       {std::tuple{"create_sandbox_bill_stop", json{{"bill_id", 4242}, {"stop_month", "2026-11"}},
                   "create_sandbox_bill_stop: invalid: bill 4242 not found"},
        std::tuple{"create_sandbox_cutoff", json{{"income_stream_id", 4242}, {"cutoff_month", "2026-11"}},
                   "create_sandbox_cutoff: invalid: income_stream 4242 not found"}}) {
    // Uses `call` to look at the refusal's own JSON; `answer` is used where a command should
    // succeed.
    auto reply = call(command, {{"sandboxId", 1}, {"body", body}});
    EXPECT_EQ(testing_support::code_and_detail(json::parse(reply.json)), (json{{"code", "error"}, {"detail", detail}}));
  }
  // Compares the file byte by byte, so the refused commands may not leave even a trace that a
  // query of the tables would miss.
  EXPECT_EQ(file_bytes(), before);
}

// Tries to delete items that are not session 1's, expects nothing to change, then deletes its own
// and expects their amount changes to go as well.
TEST_F(SandboxItemCommands, DeletesTouchOnlyTheSessionsOwnRows) {
  const std::int64_t s = stream({{"label", "a"}, {"amount", 1}, {"start_month", "2031-01"}})["id"];
  const std::int64_t b = bill({{"label", "b"}, {"amount", 1}, {"start_month", "2031-01"}})["id"];
  // A stream's changes are stored under the type `income`, a bill's under `bill`. Each item gets
  // one, so the count at the end can show whether the deletes took them along.
  for (auto [type, id] : {std::pair{"income", s}, {"bill", b}}) {
    add_rows("amount_changes", {{"item_type", type},
                                {"item_id", id},
                                {"effective_month", "2031-05-01"},
                                {"kind", "set"},
                                {"value", 5},
                                {"sandbox_session_id", 1}});
  }
  // Taken after the set-up rows are in, so any difference later comes from the refused deletes.
  const std::string before = snapshot();
  // A live item (1) and one of another session (2) are named where they are;
  // an id naming no item is not found.
  for (auto [command, key, id, where] : {std::tuple{"delete_sandbox_stream", "streamId", 1, "the live plan"},
                                         std::tuple{"delete_sandbox_stream", "streamId", 2, "what-if \"Other\""},
                                         std::tuple{"delete_sandbox_bill", "billId", 1, "the live plan"},
                                         std::tuple{"delete_sandbox_bill", "billId", 2, "what-if \"Other\""},
                                         std::tuple{"delete_sandbox_stream", "streamId", 999, ""}}) {
    auto reply = call(command, {{"sandboxId", 1}, {key, id}});
    EXPECT_FALSE(reply.ok) << command << id;
    // An empty `where` marks the case of an id that names nothing. Id 2 of `Other` gives ` 2 is in
    // what-if "Other", not in what-if "Mine"`, and 999 gives ` 999 not found`.
    const std::string ending = *where == '\0' ? fmt::format(" {} not found", id)
                                              : fmt::format(" {} is in {}, not in what-if \"Mine\"", id, where);
    // Only the ending is compared, which lets one expectation serve streams and bills. A reply
    // without a detail yields an empty text and fails here instead of throwing.
    EXPECT_TRUE(json::parse(reply.json).value("detail", "").ends_with(ending)) << reply.json;
  }
  EXPECT_EQ(snapshot(), before);

  answer("delete_sandbox_stream", {{"sandboxId", 1}, {"streamId", s}});
  answer("delete_sandbox_bill", {{"sandboxId", 1}, {"billId", b}});
  // Counts session 1's rows alone, since live item 1 and session 2's item 2 are still in the same
  // tables.
  EXPECT_EQ(count_rows("income_streams", {{"sandbox_session_id", 1}}), 0);
  EXPECT_EQ(count_rows("bills", {{"sandbox_session_id", 1}}), 0);
  EXPECT_EQ(count_rows("amount_changes"), 0) << "the items' changes go with them";
}

// Fills session 1 with one stream, one bill, two cut-offs and one stop, and checks that each list
// gives that session's rows and no live or foreign ones.
TEST_F(SandboxItemCommands, ListsAnswerOneSessionsRowsOnly) {
  stream({{"label", "s"}, {"amount", 1}, {"start_month", "2031-01"}, {"raise_month", 2}});
  bill({{"label", "b"}, {"amount", 1}, {"start_month", "2031-01"}});
  // The later month is created first, so the order of the list below cannot come from the order of
  // creation.
  answer("create_sandbox_cutoff", {{"sandboxId", 1}, {"body", {{"income_stream_id", 1}, {"cutoff_month", "2027-03"}}}});
  answer("create_sandbox_cutoff", {{"sandboxId", 1}, {"body", {{"income_stream_id", 2}, {"cutoff_month", "2026-12"}}}});
  answer("create_sandbox_bill_stop", {{"sandboxId", 1}, {"body", {{"bill_id", 1}, {"stop_month", "2027-01"}}}});

  // The live pay and session 2's stream share the table, so a size of 1 shows that both are
  // filtered out.
  const json streams = answer("list_sandbox_streams", {{"sandboxId", 1}});
  ASSERT_EQ(streams.size(), 1u);
  // The expected rows are read with no choice of columns, so the list must give the row as it is
  // stored.
  EXPECT_EQ(streams, stored_rows("income_streams", {}, {{"sandbox_session_id", 1}}));
  EXPECT_EQ(streams[0]["raise_month"], 2);
  EXPECT_EQ(streams[0]["label"], "s");
  const json bills = answer("list_sandbox_bills", {{"sandboxId", 1}});
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(bills, stored_rows("bills", {}, {{"sandbox_session_id", 1}}));
  EXPECT_EQ(bills[0]["default_amount"], 1.0);

  const json cutoffs = answer("list_sandbox_cutoffs", {{"sandboxId", 1}});
  ASSERT_EQ(cutoffs.size(), 2u);
  // December 2026 comes before March 2027. Sorting by item id would put stream 1 first.
  EXPECT_EQ(cutoffs[0]["income_stream_id"], 2);
  EXPECT_EQ(cutoffs[0]["effective_month"], "2026-12-01");
  EXPECT_EQ(cutoffs[1]["income_stream_id"], 1);
  // No label was sent; the create command wrote this one itself.
  EXPECT_EQ(cutoffs[0]["label"], "Zareruz: income ends");
  const json stops = answer("list_sandbox_bill_stops", {{"sandboxId", 1}});
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0]["bill_id"], 1);

  // An unknown session is an error and not an empty list, so a caller can tell it from a session
  // that holds nothing. The bytes are compared because a read must leave the file as it was, also
  // when refused.
  for (std::string list :
       {"list_sandbox_streams", "list_sandbox_bills", "list_sandbox_cutoffs", "list_sandbox_bill_stops"}) {
    const std::string before = file_bytes();
    auto reply = call(list, {{"sandboxId", 3}});
    EXPECT_EQ(testing_support::code_and_detail(json::parse(reply.json)),
              (json{{"code", "error"}, {"detail", list + ": invalid: sandbox_session 3 not found"}}));
    EXPECT_EQ(file_bytes(), before);
  }
  // Session 2 lists its own stream, which session 1's list left out above.
  EXPECT_EQ(answer("list_sandbox_streams", {{"sandboxId", 2}})[0]["label"], "Theirs");
  expect_refused({{"list_sandbox_bills", json::object(), "list_sandbox_bills: sandboxId required"}});
}

// A session's own stream and bill, a cut-off of live pay and a stop of live
// rent, worked out by hand over four months from 1000 in checking:
//   live:    +2000 pay, -800 rent each month     2200 3400 4600 5800
//   session: June   +2000 -800 -50 gym            2150
//            July   +2000 +300 side -50 (rent stopped)   4400
//            August +300 -50 (pay cut off)        4650
//            Sept.  +300 -50                      4900
TEST_F(SandboxItemCommands, ASessionChangesOnlyItsOwnProjection) {
  const json req = {{"end_month", "2026-09"}};
  // The whole live answer is kept from before the session has any items, to compare against
  // afterwards.
  const json live_before = answer("project", {{"req", req}});

  // Pays into account 1, the one whose balance is checked; the gym bill below is paid from the
  // same account.
  stream({{"label", "Side"}, {"amount", 300}, {"start_month", "2026-07"}, {"deposit_account_id", 1}});
  bill({{"label", "Gym"}, {"amount", 50}, {"start_month", "2026-06"}, {"pay_from_account_id", 1}});
  // The month given is the first without the item: pay cut off at 2026-08 still counts in July,
  // and rent stopped at 2026-07 was last paid in June.
  answer("create_sandbox_cutoff", {{"sandboxId", 1}, {"body", {{"income_stream_id", 1}, {"cutoff_month", "2026-08"}}}});
  answer("create_sandbox_bill_stop", {{"sandboxId", 1}, {"body", {{"bill_id", 1}, {"stop_month", "2026-07"}}}});

  // No session is named in this request, so the answer must equal the earlier one in full, not
  // just in its balances.
  EXPECT_EQ(answer("project", {{"req", req}}), live_before);
  // The session is chosen inside the request by `sandbox_id`; the rest of the request stays the
  // same.
  json session_req = req;
  session_req["sandbox_id"] = 1;
  const json months = answer("project", {{"req", session_req}})["months"];
  // Each balance carries the one before it, so an error in June would show in all four months. For
  // August: 4400 + 300 - 50 = 4650.
  const std::pair<const char*, double> expected[] = {
      {"2026-06-01", 2150}, {"2026-07-01", 4400}, {"2026-08-01", 4650}, {"2026-09-01", 4900}};
  for (auto [month, balance] : expected) {
    EXPECT_EQ(months[month]["account_balances"]["1"], balance) << month;
  }
  const json live = live_before["months"];
  // The first and last months suffice here: 1000 + 1200 = 2200 and 1000 + 4 * 1200 = 5800.
  for (auto [month, balance] : {std::pair{"2026-06-01", 2200.0}, std::pair{"2026-09-01", 5800.0}}) {
    EXPECT_EQ(live[month]["account_balances"]["1"], balance) << month;
  }
}

// The session's own "Tutoring" (300 from July) is its addition to the plan:
// it pays in every month whatever scenario is in force, through a switch of
// the live plan, a new baseline and the deletion of the scenario that was the
// baseline when it was made. Live pay (scenario 1) still follows the scenario
// in force. Each step keeps the ones before it.
TEST_F(SandboxItemCommands, SessionStreamsPayUnderEveryScenario) {
  // Job loss starts unflagged and without income of its own, so live pay stops wherever it is in
  // force.
  add_rows("scenarios", json::parse(R"({"id": 2, "name": "Job loss", "is_baseline": 0})"));
  const std::int64_t tutoring =
      stream({{"label", "Tutoring"}, {"amount", 300}, {"start_month", "2026-07"}, {"deposit_account_id", 1}})["id"];
  // The projection names incomes by id in JSON object keys, which are text, so the number is
  // turned into a string once.
  const std::string tutoring_key = std::to_string(tutoring);
  const std::vector<std::string> months = {"2026-07-01", "2026-08-01", "2026-09-01", "2026-10-01"};

  // A command that changes the scenarios, and the months in which live pay should still appear
  // after it. The session's stream needs no such list, as it is expected in all the months.
  struct Step {
    std::string what;
    std::string command;
    json args;
    std::vector<std::string> pay_months;  // the months live pay still counts in
  };
  // Their order matters. After the switch from September, pay remains in July and August; once Job
  // loss is the baseline, no month has it. The deletion comes last, when scenario 1 is no longer
  // the baseline.
  const Step steps[] = {
      {"the live plan switches to Job loss from September",
       "create_scenario_switch",
       {{"body", {{"to_scenario_id", 2}, {"switch_month", "2026-09"}}}},
       {"2026-07-01", "2026-08-01"}},
      {"Job loss becomes the baseline", "update_scenario", {{"scenarioId", 2}, {"body", {{"is_baseline", 1}}}}, {}},
      {"the old baseline is deleted with its live pay", "delete_scenario", {{"scenarioId", 1}}, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    answer(step.command, step.args);
    const json projected = answer(
        "project", {{"req", {{"start_month", "2026-07"}, {"end_month", "2026-10"}, {"sandbox_id", 1}}}})["months"];
    for (const auto& month : months) {
      const json& income = projected[month]["income_applied"];
      // `value` gives null for a missing key, so an income that has dropped out fails the
      // comparison with its month shown, where indexing a const object by a missing key would not
      // be allowed.
      EXPECT_EQ(income.value(tutoring_key, json()), 300) << month;
      const bool pays = std::ranges::find(step.pay_months, month) != step.pay_months.end();
      // Stream 1 is live pay. Its absence is checked as well as its presence, so pay in a month
      // outside `pay_months` fails too.
      EXPECT_EQ(income.contains("1"), pays) << month;
    }
    // Listed after each step, to show that the stream's record is still the session's, besides its
    // money being counted.
    const json listed = answer("list_sandbox_streams", {{"sandboxId", 1}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["label"], "Tutoring");
  }
  // The session's stream survives the deletion, its record unchanged; live
  // pay went with its scenario.
  EXPECT_EQ(stored_rows("income_streams", {"id", "scenario_id"}),
            json::parse(R"([{"id": 2, "scenario_id": 2}, {"id": )" + tutoring_key + R"(, "scenario_id": 2}])"));
}

// A plan left with no other scenario has nowhere to keep a session's streams,
// so deleting its last scenario is refused rather than taking them along.
TEST_F(SandboxItemCommands, LastScenarioStaysWhileSessionsHoldStreams) {
  // Scenario 1 is deleted here without its baseline flag. The refusal rests on session 2's stream
  // from SetUp: with no other scenario to move to, it would have to go with this one.
  set_rows("scenarios", {{"is_baseline", 0}}, {{"id", 1}});
  expect_refused(
      {{"delete_scenario",
        {{"scenarioId", 1}},
        "delete_scenario: invalid: Cannot delete the only scenario while what-if sessions hold income streams."}});
}

}  // namespace
}  // namespace app
