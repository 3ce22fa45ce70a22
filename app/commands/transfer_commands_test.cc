/*
 * Runs the transfer commands by name with JSON arguments against a test database, then checks both
 * the answer and the rows left behind. Refused calls are compared with a snapshot taken
 * beforehand, while accepted ones are checked through their answers, through direct reads of the
 * tables, or both. The first fixture seeds accounts, a sandbox session and three transfers, and
 * its tests add the completions, changes or damaged values they need. The second fixture starts
 * without those rows and runs write commands while another connection holds the write lock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/commands/transfer_test_support.h"

namespace app {
namespace {

using nlohmann::json;

// Today is 2026-06-15. Accounts: 1 Checking, 2 Savings, 3 Visa (a card),
// 4 Old checking (closed); sandbox session 1. Transfers: 1 monthly fixed 100,
// 2 once 50 in August, 3 monthly "above" keeping 500.
class TransferCommands : public testing_support::TransferTest {
 protected:
  // Each row serves some rule: Visa for card payments, the closed account for its refusal,
  // transfer 2 for what a one-time transfer cannot do, and transfer 3 for a transfer with no set
  // amount. Changing a type, a mode or an active flag here alters which refusal the tests below
  // get.
  void SetUp() override {
    TransferTest::SetUp();
    add_rows("accounts", json::parse(R"([
        {"id": 1, "name": "Checking", "type": "checking", "current_balance": 3000, "is_active": 1},
        {"id": 2, "name": "Savings", "type": "savings", "current_balance": 0, "is_active": 1},
        {"id": 3, "name": "Visa", "type": "credit_card", "current_balance": -800, "is_active": 1},
        {"id": 4, "name": "Old checking", "type": "checking", "current_balance": 0, "is_active": 0}
      ])"));
    // add_rows takes a single object as well as an array of them.
    add_rows("sandbox_sessions", json::parse(R"({"id": 1, "label": "Try"})"));
    // The one-time transfer ends in its own start month, the same shape that create stores for a
    // one-time transfer. The two monthly ones have no end.
    add_rows("transfers", json::parse(R"([
        {"id": 1, "label": "Save", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
         "amount_mode": "fixed", "amount": 100, "keep_at_least": null, "start_month": "2026-01-01", "end_month": null},
        {"id": 2, "label": "Once", "from_account_id": 1, "to_account_id": 2, "frequency": "once",
         "amount_mode": "fixed", "amount": 50, "keep_at_least": null, "start_month": "2026-08-01",
         "end_month": "2026-08-01"},
        {"id": 3, "label": "Sweep", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
         "amount_mode": "above", "amount": null, "keep_at_least": 500, "start_month": "2026-01-01", "end_month": null}
      ])"));
  }

  // Builds a transfer form from Checking to Savings starting July 2026, with the given fields laid
  // over it. Frequency is left out on purpose: create then stores "once". A null in fields is sent
  // as null rather than dropped, and an update treats that differently from a missing key.
  static json body_of(json fields) {
    json b = {{"from_account_id", 1}, {"to_account_id", 2}, {"start_month", "2026-07"}};
    // Assigning by key lets a case replace a default, so {"to_account_id", 4} gives one
    // destination of 4 and not two entries.
    for (auto& [k, v] : fields.items()) b[k] = v;
    return b;
  }
};

// Where a case breaks two rules, the text shows which is tried first. A change with month 2026-05
// and kind "bogus" gets the past-month refusal, so the month is checked before the kind. Moving a
// rule in the command can therefore fail a case here even though the input is still refused.
TEST_F(TransferCommands, EveryRefusalAnswersTheWritersTextAndWritesNothing) {
  // Gives transfer 1 a recorded move, so the refused update with moved_so_far -1 has a completion
  // it could have altered before failing.
  add_rows("event_completions", json::parse(R"(
      {"event_type": "transfer", "event_id": 1, "month": "2026-05-01", "amount": 80}
    )"));
  // Kept apart from the table because of its length. The two literals join into one string, so the
  // space after "every" has to stay inside the quotes.
  const std::string monthly_cash =
      "A monthly transfer moves money between checking, savings, investment or other accounts. To pay a card every "
      "month, use its payment on the Bills page.";
  // Pins the length, so a space lost where the literals join stops the test here instead of
  // showing up as a puzzling mismatch in one case.
  ASSERT_EQ(monthly_cash.size(), 149u);
  const json monthly = {{"frequency", "monthly"}};
  struct Case {
    std::string command;
    json args;
    // The exact detail, including the "invalid: " prefix where there is one. The prefix matters:
    // an "above" transfer with no keep_at_least gets the text about Checking without it, while a
    // keep_at_least of -0.01 gets the same text with it.
    std::string detail;
  };
  // Wraps the value without looking at it, so an array or null can be sent as the body too.
  auto create = [](json body) { return json{{"body", std::move(body)}}; };
  // The defaults form a change that breaks no rule: amount 10 for transfer 1 from July 2026. A
  // case that overrides one field is therefore refused because of that field alone.
  auto change = [](json fields) {
    json b = {{"transfer_id", 1}, {"effective_month", "2026-07"}, {"kind", "amount"}, {"value", 10}};
    for (auto& [k, v] : fields.items()) b[k] = v;
    return json{{"body", std::move(b)}};
  };
  // In the order the rules are tried: each case passes every earlier rule.
  // A field of the wrong kind is refused before any rule of the form.
  const Case cases[] = {
      {"create_transfer", create({{"from_account_id", 1.0}}), "from_account_id must be a whole number"},
      {"create_transfer", create({{"from_account_id", 1}, {"to_account_id", "2"}}),
       "to_account_id must be a whole number"},
      {"create_transfer", create(body_of({{"amount", "5"}})), "amount must be a number"},
      {"create_transfer", create(body_of({{"amount", 5}, {"sandbox_session_id", 1.5}})),
       "sandbox_session_id must be a whole number"},
      {"create_transfer", create(json::array()), "body must be an object"},
      {"create_transfer", create(nullptr), "body must be an object"},
      {"create_transfer", create({{"from_account_id", 1}}), "Choose the account the money goes to."},
      {"create_transfer", create({{"from_account_id", 1}, {"to_account_id", 2}}), "Choose a month."},
      {"create_transfer", create(body_of({{"to_account_id", 1}})),
       "invalid: From and To must be two different accounts."},
      {"create_transfer", create(body_of({{"from_account_id", 99}})),
       "invalid: That account no longer exists. Choose another one."},
      {"create_transfer", create(body_of({{"to_account_id", 99}})),
       "invalid: That account no longer exists. Choose another one."},
      {"create_transfer", create(body_of({{"to_account_id", 4}})),
       "invalid: One of these accounts is closed. Choose an open account."},
      {"create_transfer", create(body_of({{"start_month", "July"}})), "invalid: bad start_month: July"},
      {"create_transfer", create(body_of({{"frequency", "weekly"}})),
       "invalid: Choose how often: once or every month."},
      {"create_transfer", create(body_of({{"amount_mode", "above"}, {"amount", 50}})),
       "invalid: Type the amount to move (more than $0)."},
      {"create_transfer", create(body_of({{"amount", 0}})), "invalid: Type the amount to move (more than $0)."},
      {"create_transfer", create(body_of({{"frequency", "monthly"}, {"to_account_id", 3}, {"amount", 5}})),
       "invalid: " + monthly_cash},
      {"create_transfer", create(body_of({{"frequency", "monthly"}, {"amount", 0}})),
       "invalid: Type the amount to move each month (more than $0)."},
      {"create_transfer", create(body_of({{"frequency", "monthly"}, {"amount", 5}, {"keep_at_least", -1}})),
       "invalid: Keep at least can't be less than $0."},
      {"create_transfer", create(body_of({{"frequency", "monthly"}, {"amount_mode", "above"}, {"amount", 5}})),
       "Type the amount that stays in Checking. Everything above it moves."},
      {"create_transfer",
       create(body_of({{"frequency", "monthly"}, {"amount_mode", "above"}, {"keep_at_least", -0.01}})),
       "invalid: Type the amount that stays in Checking. Everything above it moves."},
      {"create_transfer", create(body_of({{"frequency", "monthly"}, {"amount_mode", "all"}})),
       "invalid: Choose how much to move."},
      {"create_transfer", create(body_of({{"frequency", "monthly"}, {"amount", 5}, {"stop_after_total", 0}})),
       "invalid: The total to move must be more than $0, or leave it empty."},
      {"create_transfer", create(body_of({{"frequency", "monthly"}, {"amount", 5}, {"end_month", "soon"}})),
       "invalid: bad end_month: soon"},
      {"create_transfer", create(body_of({{"frequency", "monthly"}, {"amount", 5}, {"end_month", "2026-06"}})),
       "invalid: The end month can't be before the start month."},
      {"create_transfer", create(body_of({{"amount", 5}, {"sandbox_session_id", 9}})),
       "invalid: That Zareruz scenario no longer exists."},

      {"update_transfer",
       {{"itemId", 1}, {"body", body_of({{"frequency", "monthly"}, {"amount", 120}, {"moved_so_far", "120"}})}},
       "moved_so_far must be a number"},
      {"update_transfer", {{"itemId", 99}, {"body", body_of({{"amount", 5}})}}, "invalid: transfer 99 not found"},
      // A key left out keeps its value; null is refused where the transfer
      // cannot do without the field, and clears it where it can.
      {"update_transfer", {{"itemId", 1}, {"body", {{"from_account_id", nullptr}}}}, "from_account_id required"},
      {"update_transfer",
       {{"itemId", 1}, {"body", {{"frequency", "monthly"}, {"amount", nullptr}}}},
       "invalid: Type the amount to move each month (more than $0)."},
      {"update_transfer",
       {{"itemId", 1}, {"body", body_of({{"amount", 5}, {"sandbox_session_id", 9}})}},
       "invalid: That Zareruz scenario no longer exists."},
      {"update_transfer",
       {{"itemId", 1}, {"body", body_of({{"frequency", "monthly"}, {"amount", 5}, {"moved_so_far", -1}})}},
       "invalid: Moved so far can't be less than $0."},

      {"delete_transfer", {{"itemId", 99}}, "invalid: transfer 99 not found"},

      {"set_transfer_change", {{"body", json::array()}}, "body must be an object"},
      {"set_transfer_change", {{"body", {{"transfer_id", "1"}}}}, "transfer_id must be a whole number"},
      {"set_transfer_change", change({{"value", "10"}}), "value must be a number"},
      {"set_transfer_change", change({{"one_month", "true"}}), "one_month must be true or false"},
      {"set_transfer_change", change({{"one_month", 2}}), "one_month must be true or false"},
      {"set_transfer_change", {{"body", {{"transfer_id", 1}}}}, "Choose a month."},
      {"set_transfer_change", change({{"transfer_id", 99}}), "invalid: transfer 99 not found"},
      {"set_transfer_change", change({{"effective_month", "June"}}), "invalid: bad effective_month: June"},
      {"set_transfer_change", change({{"effective_month", "2026-05"}, {"kind", "bogus"}}),
       "invalid: Past months can't be changed."},
      {"set_transfer_change", change({{"transfer_id", 2}, {"kind", "keep"}}),
       "invalid: A one-time transfer always moves its full amount."},
      {"set_transfer_change", change({{"kind", "keep"}, {"value", nullptr}}),
       "invalid: Type the amount to keep ($0 or more)."},
      {"set_transfer_change", change({{"kind", "keep"}, {"value", -1}}),
       "invalid: Type the amount to keep ($0 or more)."},
      {"set_transfer_change", change({{"transfer_id", 2}, {"kind", "pause"}}),
       "invalid: To skip a one-time transfer, delete it."},
      {"set_transfer_change", change({{"kind", "ends"}}), "invalid: To stop a transfer, set its End month."},
      {"set_transfer_change", change({{"transfer_id", 3}}), "invalid: This transfer has no set amount to change."},
      {"set_transfer_change", change({{"transfer_id", 2}}), "invalid: This transfer has no set amount to change."},
      {"set_transfer_change", change({{"value", 0}}), "invalid: Type an amount (more than $0)."},
      {"set_transfer_change", change({{"kind", nullptr}}), "invalid: unknown change kind"},
      {"set_transfer_change", change({{"kind", "Amount"}}), "invalid: unknown change kind"},
      {"set_transfer_change", change({{"kind", "ends"}, {"sandbox_session_id", 9}}),
       "invalid: sandbox_session 9 not found"},

      {"clear_transfer_month", {{"transferId", 1}, {"month", "2026-13"}}, "invalid: bad month: 2026-13"},

      {"preview_transfer", {{"body", json::array()}}, "body must be an object"},
      {"preview_transfer", {{"body", json::object()}}, "create, update or change required"},
      {"preview_transfer", {{"body", {{"other", 1}}}}, "preview_transfer: unknown field: other"},
      {"preview_transfer",
       {{"body", {{"create", json::object()}, {"update", json::object()}}}},
       "give only one of create, update or change"},
      {"preview_transfer", {{"body", {{"update", body_of({{"amount", 5}})}}}}, "id required"},
      {"preview_transfer",
       {{"body", {{"update", body_of({{"id", "1"}, {"amount", 5}})}}}},
       "id must be a whole number"},
      {"preview_transfer", {{"body", {{"update", nullptr}}}}, "update must be an object"},
      {"preview_transfer", {{"body", {{"create", nullptr}}}}, "create must be an object"},
      {"preview_transfer", {{"body", {{"create", json::array()}}}}, "create must be an object"},
      {"preview_transfer", {{"body", {{"change", 3}}}}, "change must be an object"},
      {"preview_transfer",
       {{"body", {{"update", nullptr}, {"change", json::object()}}}},
       "give only one of create, update or change"},
      {"preview_transfer",
       {{"body", {{"create", body_of({{"to_account_id", 4}, {"amount", 5}})}}}},
       "invalid: One of these accounts is closed. Choose an open account."},
      {"preview_transfer",
       {{"body", {{"update", body_of({{"id", 99}, {"amount", 5}})}}}},
       "invalid: transfer 99 not found"},
      {"preview_transfer", {{"body", {{"change", json::object()}}}}, "transfer_id required"},
      {"preview_transfer",
       {{"body", {{"change", {{"transfer_id", 1}, {"effective_month", "2026-05"}, {"kind", "amount"}}}}}},
       "invalid: Past months can't be changed."},
  };
  // Taken once, after the seeding and before the first case. Since all the cases are compared with
  // this same snapshot, a command that wrongly writes also makes the cases after it fail; look at
  // the first failure.
  const json before = whole_file();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    // Compares the entire error answer, not just part of its text.
    EXPECT_EQ(rejection(c.command, c.args), error(c.detail));
    EXPECT_EQ(whole_file(), before);
  }
}

// Creates transfers from forms with missing, surplus or blank fields and checks what is kept.
// Months are sent as "2026-07" and stored as the first day, "2026-07-01".
TEST_F(TransferCommands, CreateStoresTheCheckedForm) {
  struct Case {
    json fields;
    // Only the listed keys are compared, and a null here means that the record must hold null.
    json expect;  // keys of the record that the case is about
  };
  // Blank text counts as empty, but other text is not trimmed: a label of three spaces becomes "To
  // Savings", while " a" keeps its leading space. The 2025-07 case shows that a one-time transfer
  // may start before the current month.
  const Case cases[] = {
      // A one-time transfer drops floor and cap and ends in its own month.
      {{{"amount", 50}, {"keep_at_least", 10}, {"stop_after_total", 500}, {"end_month", "2027-07"}},
       {{"frequency", "once"},
        {"amount_mode", "fixed"},
        {"amount", 50.0},
        {"keep_at_least", nullptr},
        {"stop_after_total", nullptr},
        {"end_month", "2026-07-01"}}},
      // ... and may pay into a card.
      {{{"amount", 50}, {"to_account_id", 3}}, {{"to_account_id", 3}, {"label", "To Visa"}}},
      {{{"frequency", "monthly"}, {"amount_mode", "above"}, {"amount", 75}, {"keep_at_least", 0}},
       {{"amount", nullptr}, {"keep_at_least", 0.0}, {"end_month", nullptr}}},
      {{{"frequency", "monthly"}, {"amount", 75}, {"keep_at_least", 200}, {"end_month", "2026-07"}},
       {{"amount", 75.0}, {"keep_at_least", 200.0}, {"end_month", "2026-07-01"}}},
      {{{"amount", 5}, {"label", "   "}, {"notes", " "}}, {{"label", "To Savings"}, {"notes", nullptr}}},
      {{{"amount", 5}, {"label", " a"}, {"notes", "n "}}, {{"label", " a"}, {"notes", "n "}}},
      {{{"amount", 5}, {"start_month", "2025-07"}}, {{"start_month", "2025-07-01"}, {"end_month", "2025-07-01"}}},
      {{{"amount", 5}, {"sandbox_session_id", 1}}, {{"sandbox_session_id", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    // The cases share one database and nothing is removed between them, so each adds another
    // transfer. The stored row is therefore found by the id in the answer, never by position.
    auto record = answer("create_transfer", {{"body", body_of(c.fields)}});
    // Fixes the number of keys in the answer, so adding or removing a field of the record means
    // changing this count too.
    EXPECT_EQ(record.size(), 15u) << record.dump();
    for (auto& [k, v] : c.expect.items()) EXPECT_EQ(record[k], v) << k;
    // A transfer just created has no completions and nothing moved before them.
    EXPECT_EQ(record["moved_so_far"], 0.0);
    // The answer is the stored row.
    auto stored = stored_rows("transfers", {}, {{"id", record["id"]}})[0];
    for (auto& [k, v] : record.items()) {
      // moved_so_far is worked out from moved_before and the completions, so it has no stored
      // value to compare with.
      if (k != "moved_so_far") {
        EXPECT_EQ(stored[k], v) << k;
      }
    }
  }
}

// A key left out keeps its value, null clears the field (a label cleared
// takes the writer's own), and the session never changes.
TEST_F(TransferCommands, UpdateChangesWhatIsSentButNeverTheSession) {
  // Sets up both outcomes: notes and end_month will not be sent and must survive, while
  // stop_after_total will be sent as null and must be cleared.
  set_rows("transfers", {{"notes", "old"}, {"end_month", "2027-01-01"}, {"stop_after_total", 900}}, {{"id", 1}});
  // Session 1 exists, so the form passes the session check. An id such as 9 would be refused
  // before it could show that the session is left alone.
  auto record = answer("update_transfer", {{"itemId", 1},
                                           {"body", body_of({{"frequency", "monthly"},
                                                             {"amount", 120},
                                                             {"sandbox_session_id", 1},
                                                             {"label", nullptr},
                                                             {"stop_after_total", nullptr}})}});
  // The seeded label was "Save". Null does not bring it back but gives the default built from the
  // destination account.
  EXPECT_EQ(record["label"], "To Savings");
  EXPECT_EQ(record["amount"], 120.0);
  EXPECT_EQ(record["end_month"], "2027-01-01");
  EXPECT_EQ(record["stop_after_total"], nullptr);
  EXPECT_EQ(record["notes"], "old");
  // body_of always sends a start month, so this one moves from January to July even though the
  // test does not name it.
  EXPECT_EQ(record["start_month"], "2026-07-01");
  // Transfer 1 was seeded outside any session and stays there, although the body sent session 1.
  EXPECT_EQ(record["sandbox_session_id"], nullptr);
  EXPECT_EQ(record["moved_so_far"], 0.0);
  EXPECT_FALSE(stored_rows("transfers", {"updated_at"}, {{"id", 1}})[0]["updated_at"].is_null());
}

// Three updates run one after another on the same transfer, each starting from what the last one
// left: six changes stay six, then drop to four, then to three. Reordering them changes the
// expected lists.
TEST_F(TransferCommands, UpdateDropsTheChangesTheNewFormCannotUse) {
  // Amount and keep each appear once live (null session) and once in session 1, so the checks can
  // tell a rule that covers both from one that covers live rows only.
  add_rows("transfer_changes", json::parse(R"([
      {"transfer_id": 1, "effective_month": "2026-07-01", "kind": "amount", "value": 150, "one_month": 0,
       "sandbox_session_id": null},
      {"transfer_id": 1, "effective_month": "2026-07-01", "kind": "keep", "value": 20, "one_month": 1,
       "sandbox_session_id": null},
      {"transfer_id": 1, "effective_month": "2026-08-01", "kind": "amount", "value": 160, "one_month": 0,
       "sandbox_session_id": 1},
      {"transfer_id": 1, "effective_month": "2026-08-01", "kind": "keep", "value": 30, "one_month": 0,
       "sandbox_session_id": 1},
      {"transfer_id": 1, "effective_month": "2026-09-01", "kind": "pause", "value": null, "one_month": 1,
       "sandbox_session_id": null},
      {"transfer_id": 1, "effective_month": "2026-10-01", "kind": "ends", "value": null, "one_month": 0,
       "sandbox_session_id": 1}
    ])"));
  // Reads the changes of all transfers, in id order, so the lists below follow the order of
  // insertion above.
  auto kinds = [&] { return stored_rows("transfer_changes", {"kind", "sandbox_session_id"}, json::object(), {"id"}); };
  // Monthly and fixed again: nothing goes.
  answer("update_transfer", {{"itemId", 1}, {"body", body_of({{"frequency", "monthly"}, {"amount", 100}})}});
  EXPECT_EQ(kinds().size(), 6u);
  // "above": every amount change, the session's too.
  answer(
      "update_transfer",
      {{"itemId", 1}, {"body", body_of({{"frequency", "monthly"}, {"amount_mode", "above"}, {"keep_at_least", 5}})}});
  EXPECT_EQ(kinds(), json::parse(R"([{"kind":"keep","sandbox_session_id":null},{"kind":"keep","sandbox_session_id":1},
      {"kind":"pause","sandbox_session_id":null},{"kind":"ends","sandbox_session_id":1}])"));
  // "once": the live floors; the session's and pauses and ends stay.
  answer("update_transfer",
         {{"itemId", 1}, {"body", body_of({{"frequency", "once"}, {"amount_mode", "fixed"}, {"amount", 100}})}});
  // Only the live keep of 20 has gone since the last check. The amounts were already lost in the
  // step before, so going back to a fixed amount does not restore them.
  EXPECT_EQ(
      kinds(),
      json::parse(
          R"([{"kind":"keep","sandbox_session_id":1},{"kind":"pause","sandbox_session_id":null},{"kind":"ends","sandbox_session_id":1}])"));
}

// Correcting the moved total rewrites the recorded amounts. They sum to 150 (May 100, June 50),
// and a lower total is taken off the latest month first: 120 leaves June at 20, and 20 empties
// June and cuts May to 20. A higher total leaves them alone and puts the rest in moved_before, so
// 200 gives 50 there.
TEST_F(TransferCommands, MovedSoFarSpreadsOverTheLatestCompletions) {
  struct Case {
    double moved;
    // The moved_before expected after the update: whatever part of the total the recorded amounts
    // cannot hold.
    double moved_before;
    // April has no recorded amount and must stay null; it neither takes a share nor turns into 0.
    json amounts;  // April (no amount), May, June
  };
  const Case cases[] = {
      {120, 0, {nullptr, 100.0, 20.0}}, {20, 0, {nullptr, 20.0, 0.0}}, {200, 50, {nullptr, 100.0, 50.0}},
      {150, 0, {nullptr, 100.0, 50.0}}, {0.1, 0, {nullptr, 0.1, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moved);
    // The update rewrites these rows, so each case needs them fresh; otherwise it would start from
    // the previous case's amounts.
    remove_rows("event_completions");
    // A starting value of 7 shows that the update replaces moved_before. If it were added to or
    // left alone, the first case would not end at 0.
    set_rows("transfers", {{"moved_before", 7}}, {{"id", 1}});
    // Inserted out of month order, so the spread has to go by month and not by row id.
    add_rows("event_completions", json::parse(R"([
        {"event_type": "transfer", "event_id": 1, "month": "2026-06-01", "amount": 50},
        {"event_type": "transfer", "event_id": 1, "month": "2026-04-01", "amount": null},
        {"event_type": "transfer", "event_id": 1, "month": "2026-05-01", "amount": 100}
      ])"));
    // The start month is sent as the stored January, because body_of's July would put the start
    // after these completions.
    auto record = answer(
        "update_transfer",
        {{"itemId", 1},
         {"body",
          body_of(
              {{"frequency", "monthly"}, {"amount", 100}, {"start_month", "2026-01"}, {"moved_so_far", c.moved}})}});
    EXPECT_DOUBLE_EQ(record["moved_so_far"].get<double>(), c.moved);
    EXPECT_EQ(stored_rows("transfers", {"moved_before"}, {{"id", 1}})[0]["moved_before"], c.moved_before);
    json amounts = json::array();
    // Sorted by month, to line up with the April, May, June order of the case.
    for (auto& r : stored_rows("event_completions", {"amount"}, json::object(), {"month"})) {
      amounts.push_back(r["amount"]);
    }
    EXPECT_EQ(amounts, c.amounts);
  }
}

// One long sequence on July 2026, where each step depends on the rows left by the one before. A
// step added in the middle changes the expected rows after it.
TEST_F(TransferCommands, ChangesReplaceAndExcludeEachOther) {
  // Defaults to transfer 1 in July 2026. The fields can override both, which the later steps use
  // for another month and another transfer.
  auto set = [&](json fields) {
    json b = {{"transfer_id", 1}, {"effective_month", "2026-07"}};
    for (auto& [k, v] : fields.items()) b[k] = v;
    return answer("set_transfer_change", {{"body", b}});
  };
  // Id order makes the lists show which row was written first, as well as which rows remain.
  auto stored = [&] {
    return stored_rows("transfer_changes", {"effective_month", "kind", "value", "one_month", "sandbox_session_id"},
                       json::object(), {"id"});
  };

  auto first = set({{"kind", "amount"}, {"value", 150}, {"one_month", true}});
  EXPECT_EQ(first["one_month"], true);
  set({{"kind", "amount"}, {"value", 175}, {"one_month", true}});
  set({{"kind", "keep"}, {"value", 0}, {"one_month", true}});
  // The second amount replaced the first, so only 175 is left. The keep has its own row because
  // replacement goes by kind. Flags are stored as 1 or 0, though the answers give true or false.
  EXPECT_EQ(
      stored(),
      json::parse(
          R"([{"effective_month":"2026-07-01","kind":"amount","value":175.0,"one_month":1,"sandbox_session_id":null},
      {"effective_month":"2026-07-01","kind":"keep","value":0.0,"one_month":1,"sandbox_session_id":null}])"));

  // A pause takes the month's own amount and floor away, whatever one_month said.
  auto pause = set({{"kind", "pause"}, {"value", 3}, {"one_month", false}});
  // The value of 3 is dropped, since a pause has no amount.
  EXPECT_EQ(pause["value"], nullptr);
  EXPECT_EQ(pause["one_month"], true);
  // A standing amount leaves the pause; a one-month one removes it.
  auto standing = set({{"kind", "amount"}, {"value", 120}, {"one_month", 0}});
  // The number 0 is accepted for one_month and answered as false. The refusal table shows that 2
  // is turned away.
  EXPECT_EQ(standing["one_month"], false);
  EXPECT_EQ(
      stored(),
      json::parse(
          R"([{"effective_month":"2026-07-01","kind":"pause","value":null,"one_month":1,"sandbox_session_id":null},
      {"effective_month":"2026-07-01","kind":"amount","value":120.0,"one_month":0,"sandbox_session_id":null}])"));
  set({{"kind", "amount"}, {"value", 130}, {"one_month", 1}});
  // A standing amount and a one-month amount can share a month: 120 stays as the standing one, and
  // 130 is added for July alone. Only the pause has gone.
  EXPECT_EQ(
      stored(),
      json::parse(
          R"([{"effective_month":"2026-07-01","kind":"amount","value":120.0,"one_month":0,"sandbox_session_id":null},
      {"effective_month":"2026-07-01","kind":"amount","value":130.0,"one_month":1,"sandbox_session_id":null}])"));

  // The same change in a session is a row of its own; an end only exists there.
  auto sandboxed = set({{"kind", "amount"}, {"value", 140}, {"one_month", true}, {"sandbox_session_id", 1}});
  EXPECT_EQ(sandboxed["sandbox_session_id"], 1);
  auto ends = set(
      {{"kind", "ends"}, {"value", 1}, {"one_month", true}, {"sandbox_session_id", 1}, {"effective_month", "2030-01"}});
  // An end is stored without a value and never as a one-month change, so the 1 and the true that
  // were sent are both overridden. The id is copied from the answer because the test does not fix
  // it in advance.
  EXPECT_EQ(ends, (json{{"id", ends["id"]},
                        {"transfer_id", 1},
                        {"effective_month", "2030-01-01"},
                        {"kind", "ends"},
                        {"value", nullptr},
                        {"one_month", false},
                        {"sandbox_session_id", 1}}));
  // The current month may be changed; a pause of a one-time transfer only in a session.
  set({{"kind", "keep"}, {"value", 10}, {"effective_month", "2026-06"}});
  set({{"transfer_id", 2}, {"kind", "pause"}, {"sandbox_session_id", 1}});

  // Clearing the month removes the live one-month changes only.
  EXPECT_EQ(answer("clear_transfer_month", {{"transferId", 1}, {"month", "2026-07-01"}}), nullptr);
  // Of the July rows, the live 130 is gone. The standing 120 stays because it is not a one-month
  // change, and the 140 stays because it belongs to session 1.
  EXPECT_EQ(stored_rows("transfer_changes", {"kind", "one_month", "sandbox_session_id"},
                        {{"transfer_id", 1}, {"effective_month", "2026-07-01"}}, {"id"}),
            json::parse(R"([{"kind":"amount","one_month":0,"sandbox_session_id":null},
                                    {"kind":"amount","one_month":1,"sandbox_session_id":1}])"));
  // The live one-month changes were cleared just above, so this finds nothing to remove and still
  // succeeds. It also shows that a month is accepted with or without the day.
  EXPECT_EQ(answer("clear_transfer_month", {{"transferId", 1}, {"month", "2026-07"}}), nullptr);
  EXPECT_EQ(rejection("clear_transfer_month", {{"transferId", 99}, {"month", "2026-07"}}),
            error("invalid: transfer 99 not found"));

  // Deleting by id reaches sandbox changes too; an unknown id is refused.
  EXPECT_EQ(answer("delete_transfer_change", {{"itemId", sandboxed["id"]}}), nullptr);
  EXPECT_EQ(rejection("delete_transfer_change", {{"itemId", 999}}), error("invalid: transfer_change 999 not found"));
  EXPECT_EQ(count_rows("transfer_changes", {{"id", sandboxed["id"]}}), 0);
}

// Completions of different kinds share one table, so a delete must match the event type as well as
// the id.
TEST_F(TransferCommands, DeleteTakesTheTransfersCompletionsAndChangesOnly) {
  // The bill completion has the same event_id as the transfer being deleted. A delete by id alone
  // would take it too.
  add_rows("event_completions", json::parse(R"([
      {"event_type": "transfer", "event_id": 1, "month": "2026-05-01", "amount": 100},
      {"event_type": "bill", "event_id": 1, "month": "2026-05-01", "amount": null},
      {"event_type": "transfer", "event_id": 2, "month": "2026-05-01", "amount": 5}
    ])"));
  add_rows("transfer_changes", json::parse(R"(
      {"transfer_id": 1, "effective_month": "2026-07-01", "kind": "amount", "value": 1}
    )"));
  EXPECT_EQ(answer("delete_transfer", {{"itemId", 1}}), nullptr);
  EXPECT_EQ(stored_rows("event_completions", {"event_type", "event_id"}, json::object(), {"id"}),
            json::parse(R"([{"event_type":"bill","event_id":1},{"event_type":"transfer","event_id":2}])"));
  EXPECT_EQ(count_rows("transfer_changes"), 0);
  // The second delete is refused, which shows that the transfer row itself went and not only the
  // rows that hang on it.
  EXPECT_EQ(rejection("delete_transfer", {{"itemId", 1}}), error("invalid: transfer 1 not found"));
}

// The transfer exists but cannot be read. Reporting it as "not found" would hide the damage, so
// the reading error has to come through.
TEST_F(TransferCommands, ADamagedRowIsADatabaseErrorNotAMissingOne) {
  // SQLite can hold text in a column meant for numbers, so the bad value is stored without
  // complaint and fails only when read as a number.
  set_rows("transfers", {{"amount", "lots"}}, {{"id", 1}});
  // Taken after the damage, so the last check covers only what the two commands do.
  const json before = whole_file();
  for (const char* command : {"delete_transfer", "update_transfer"}) {
    json args = {{"itemId", 1}};
    if (std::string_view(command) == "update_transfer") args["body"] = body_of({{"amount", 5}});
    auto r = rejection(command, args);
    EXPECT_EQ(r["code"], "error");
    // Only the start of the message is fixed; the rest is printed if the check fails.
    EXPECT_TRUE(r["detail"].get<std::string>().starts_with("sqlite: Invalid column type")) << r.dump();
  }
  EXPECT_EQ(whole_file(), before);
}

// Covers sorting, session filtering and the moved total together. Monthly transfers come before
// one-time ones, and within each group the earlier start comes first: session transfer 4 (2025-01)
// leads 1 and 3 (2026-01), and 5 leads 2.
TEST_F(TransferCommands, ListShowsMonthlyFirstWithMovedSoFarAndChanges) {
  add_rows("sandbox_sessions", json::parse(R"({"id": 2, "label": "Other"})"));
  add_rows("transfers", json::parse(R"([
      {"id": 4, "label": "Tried", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
       "amount_mode": "fixed", "amount": 10, "start_month": "2025-01-01", "end_month": null, "sandbox_session_id": 1},
      {"id": 5, "label": "Early once", "from_account_id": 1, "to_account_id": 2, "frequency": "once",
       "amount_mode": "fixed", "amount": 10, "start_month": "2025-01-01", "end_month": "2025-01-01",
       "sandbox_session_id": null}
    ])"));
  // Chosen to test rounding: 0.004 + 10.333 = 10.337, which is 10.34 to the cent. Rounding each
  // part first would give 0.00 + 10.33 = 10.33.
  set_rows("transfers", {{"moved_before", 0.004}}, {{"id", 1}});
  // The null amount adds nothing to the total, and the bill's 99 must stay out of it even though
  // its event_id is also 1.
  add_rows("event_completions", json::parse(R"([
      {"event_type": "transfer", "event_id": 1, "month": "2026-01-01", "amount": 10.333},
      {"event_type": "transfer", "event_id": 1, "month": "2026-02-01", "amount": null},
      {"event_type": "bill", "event_id": 1, "month": "2026-02-01", "amount": 99}
    ])"));
  // The ids run against the expected order on purpose. For transfer 1 with session 1 the list is
  // 3, 2, 1: August before September, then the live September change before the session's. Change
  // 4 belongs to session 2 and must not appear in either list.
  add_rows("transfer_changes", json::parse(R"([
      {"id": 1, "transfer_id": 1, "effective_month": "2026-09-01", "kind": "amount", "value": 1, "one_month": 0,
       "sandbox_session_id": 1},
      {"id": 2, "transfer_id": 1, "effective_month": "2026-09-01", "kind": "amount", "value": 2, "one_month": 0,
       "sandbox_session_id": null},
      {"id": 3, "transfer_id": 1, "effective_month": "2026-08-01", "kind": "keep", "value": 3, "one_month": 0,
       "sandbox_session_id": 1},
      {"id": 4, "transfer_id": 3, "effective_month": "2026-08-01", "kind": "keep", "value": 4, "one_month": 0,
       "sandbox_session_id": 2}
    ])"));
  // Reduces each transfer to its id and the ids of its changes, so that one comparison checks both
  // orders and the filtering.
  auto ids_and_changes = [](const json& list) {
    json out = json::array();
    for (const auto& t : list) {
      json changes = json::array();
      for (const auto& c : t["changes"]) changes.push_back(c["id"]);
      out.push_back({t["id"], changes});
    }
    return out;
  };
  // Leaving sandboxId out and sending null must both give the live list, without transfer 4 or any
  // session change.
  for (const json& args : {json::object(), json{{"sandboxId", nullptr}}}) {
    auto list = answer("list_transfers", args);
    EXPECT_EQ(ids_and_changes(list), json::parse("[[1,[2]],[3,[]],[5,[]],[2,[]]]"));
    EXPECT_EQ(list[0]["moved_so_far"], 10.34);
    // moved_before itself is returned unrounded; only the total is rounded.
    EXPECT_EQ(list[0]["moved_before"], 0.004);
    EXPECT_EQ(list[0]["changes"][0]["value"], 2.0);
  }
  auto with_session = answer("list_transfers", {{"sandboxId", 1}});
  EXPECT_EQ(ids_and_changes(with_session), json::parse("[[4,[]],[1,[3,2,1]],[3,[]],[5,[]],[2,[]]]"));
  EXPECT_EQ(with_session[1]["changes"][0]["sandbox_session_id"], 1);

  // Breaks the read on purpose, to check that a database error carries the command's name. It has
  // to come last, because the list cannot be read once the table is gone.
  drop_table("transfer_changes");
  auto r = rejection("list_transfers", json::object());
  EXPECT_EQ(r, error("list_transfers: sqlite: no such table: transfer_changes"));
}

}  // namespace
}  // namespace app

namespace app {
namespace {

using nlohmann::json;

// Uses the base set-up alone, so the test below adds just the rows that its four commands need.
class TransferLocks : public testing_support::TransferTest {};

// Another connection is in the middle of a write when the command starts:
// the command waits for it (within the busy timeout) instead of failing on
// its lock halfway, after its reads.
TEST_F(TransferLocks, AWriteWaitsForAnotherWriterInsteadOfFailing) {
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Checking", "type": "checking"},
      {"id": 2, "name": "Savings", "type": "savings"}
    ])"));
  add_rows("transfers", json::parse(R"(
      {"id": 1, "label": "Save", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
       "amount_mode": "fixed", "amount": 100, "start_month": "2026-01-01"}
    )"));
  const json body = {{"from_account_id", 1}, {"to_account_id", 2}, {"amount", 5}, {"start_month", "2026-07"}};
  // The update sends "monthly" so that transfer 1 keeps its stored frequency, while create uses
  // the body without one.
  json monthly = body;
  monthly["frequency"] = "monthly";
  // Delete comes last because it removes transfer 1, which the update and the change both need.
  const std::vector<std::pair<std::string, json>> calls = {
      {"create_transfer", {{"body", body}}},
      {"update_transfer", {{"itemId", 1}, {"body", monthly}}},
      {"set_transfer_change", {{"body", {{"transfer_id", 1}, {"effective_month", "2026-07"}, {"kind", "pause"}}}}},
      {"delete_transfer", {{"itemId", 1}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    // A second connection to the same file, opened anew for each command, plays the other writer.
    auto other = sqlite::Connection::open(path_, sqlite::OpenMode::ReadWrite);
    // These assertions come before the thread starts. A failed one returns from the test, and
    // returning with a running thread not yet joined would end the whole program.
    ASSERT_TRUE(other);
    ASSERT_TRUE(db::plan_rows::hold_write_lock(*other));
    // With the lock held, this insert is a write still in progress when the command starts.
    ASSERT_TRUE(db::plan_rows::insert(*other, "sandbox_sessions", {{"label", "other"}}));
    // The release needs its own thread: the main thread is about to block inside the command, so
    // it could not free the lock that the command is waiting for. The 300 ms delay gives the
    // command time to reach the lock, and must stay below the busy timeout.
    std::thread committer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      (void)db::plan_rows::release_write_lock(*other);
    });
    auto r = call(name, args);
    // Joined before the result is checked and before the connection goes out of scope, since the
    // thread holds a reference to it.
    committer.join();
    EXPECT_TRUE(r.ok) << r.json;
  }
}

}  // namespace
}  // namespace app
