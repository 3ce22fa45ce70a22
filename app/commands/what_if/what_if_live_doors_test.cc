// A what-if session's items at the doors that work on an item of a plan: the
// month checklist ticks the live plan's items only, and a preview shows the
// forecast its save moves, a what-if item's session.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

// Runs commands against a plan file holding one what-if session, "Trip", and checks the line
// between that session and the live plan from both sides. Setup gives the session a bill and an
// income stream that use a live checking account, and the tests pass the stored ids to live
// commands, session commands and previews. Refusals are compared by their text. Effects are read
// back with "project", which takes the session's id and answers the forecast by month, so a test
// can tell a refused call from one that changed the session's figures.
class WhatIfLiveDoors : public CommandTest {
 protected:
  // The order matters: the bill and the stream name both the session and the checking account by
  // id, so those replies must be stored first.
  void SetUp() override {
    CommandTest::SetUp();
    checking_ = answer("create_account",
                       {{"body", {{"name", "Checking"}, {"type", "checking"}, {"current_balance", 9000}}}})["id"];
    savings_ = answer("create_account", {{"body", {{"name", "Savings"}, {"type", "savings"}}}})["id"];
    // The label "Trip" is part of the refusal texts the tests expect, so renaming the session here
    // breaks them.
    session_ = answer("create_sandbox", {{"body", {{"label", "Trip"}}}})["id"];
    // The amount 1100 and the July start are figures the tests rely on: the forecast, the change
    // preview and the deletion preview all expect them.
    bill_ = answer("create_sandbox_bill", {{"sandboxId", session_},
                                           {"body",
                                            {{"label", "Nursery"},
                                             {"amount", 1100},
                                             {"frequency", "monthly"},
                                             {"start_month", "2026-07-01"},
                                             {"pay_from_account_id", checking_}}}})["id"];
    // Pays into the same account as the bill is paid from. The tests expect its 800 a month
    // wherever the bill's 1100 has a counterpart.
    stream_ = answer("create_sandbox_stream", {{"sandboxId", session_},
                                               {"body",
                                                {{"label", "Consulting"},
                                                 {"amount", 800},
                                                 {"frequency", "monthly"},
                                                 {"start_month", "2026-07-01"},
                                                 {"deposit_account_id", checking_}}}})["id"];
  }

  // Ids as the create commands answered them. Each test gets a new fixture object and SetUp fills
  // these again, so a test may change or delete its items without disturbing the next one.
  std::int64_t checking_ = 0;
  std::int64_t savings_ = 0;
  std::int64_t session_ = 0;
  std::int64_t bill_ = 0;
  std::int64_t stream_ = 0;
};

// Every kind of item a tick names, made in the session: each tick is refused
// in one sentence, and the file is left as it was. The live twin of each is
// taken.
TEST_F(WhatIfLiveDoors, AWhatIfItemIsNotTickedOnTheLiveChecklist) {
  // No session command is used for this item: the sandbox_session_id in the body of the ordinary
  // create command is what puts it in the session. The income and the transfer below are made the
  // same way.
  const std::int64_t expense = answer("create_one_time_expense", {{"body",
                                                                   {{"label", "Flights"},
                                                                    {"amount", 900},
                                                                    {"planned_month", "2026-08"},
                                                                    {"sandbox_session_id", session_}}}})["id"];
  const std::int64_t income = answer(
      "create_one_time_income",
      {{"body",
        {{"label", "Gift"}, {"amount", 250}, {"planned_month", "2026-08"}, {"sandbox_session_id", session_}}}})["id"];
  // A transfer needs two accounts, which is what the savings account from SetUp is for.
  const std::int64_t transfer = answer("create_transfer", {{"body",
                                                            {{"label", "Save"},
                                                             {"from_account_id", checking_},
                                                             {"to_account_id", savings_},
                                                             {"frequency", "monthly"},
                                                             {"amount_mode", "fixed"},
                                                             {"amount", 200},
                                                             {"start_month", "2026-07"},
                                                             {"sandbox_session_id", session_}}}})["id"];
  // The type is the word sent as eventType and the kind is the word the refusal uses. They are not
  // interchangeable: "income" is answered as "income_stream", and "one_time_expense" as
  // "one_time_expenses".
  struct Case {
    const char* type;
    const char* kind;
    std::int64_t id;
    const char* month;
  };
  // August suits every row: the one-time items are planned for it and the repeating ones start in
  // July. The tick therefore names a month in which the item really falls.
  const Case cases[] = {
      {"bill", "bill", bill_, "2026-08"},
      {"income", "income_stream", stream_, "2026-08"},
      {"one_time_expense", "one_time_expenses", expense, "2026-08"},
      {"one_time_income", "one_time_income", income, "2026-08"},
      {"transfer", "transfer", transfer, "2026-08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // With a bill whose id is 7, the expected detail reads: mark_complete: invalid: bill 7 is in
    // what-if "Trip", not in the live plan.
    expect_refused("mark_complete", {{"eventType", c.type}, {"eventId", c.id}, {"month", c.month}, {"occurrence", 0}},
                   {{"code", "error"},
                    {"detail", fmt::format("mark_complete: invalid: {} {} is in what-if \"Trip\", not in the live plan",
                                           c.kind, c.id)}});
  }
  // The session's forecast still pays the bill in August.
  const auto months = answer("project", {{"req", {{"sandbox_id", session_}, {"end_month", "2026-09"}}}})["months"];
  // Months are keyed by their first day and the applied bills by id written as text, hence the
  // to_string.
  EXPECT_EQ(months["2026-08-01"]["bills_applied"][std::to_string(bill_)], 1100);

  // The counterpart of the refusals: a live bill ticked for the same month is accepted, so the
  // command itself works for bills in August. A live bill gives its amount as default_amount,
  // where the session's bill gives amount.
  const std::int64_t live = answer("create_bill", {{"body",
                                                    {{"label", "Rent"},
                                                     {"default_amount", 1500},
                                                     {"start_month", "2026-01"},
                                                     {"pay_from_account_id", checking_}}}})["id"];
  EXPECT_EQ(answer("mark_complete", {{"eventType", "bill"}, {"eventId", live}, {"month", "2026-08"}})["event_id"],
            live);
}

// A preview of a what-if item's change shows its session's forecast, and what
// the save then stores is what the preview showed.
TEST_F(WhatIfLiveDoors, APreviewOfAWhatIfItemShowsItsSessionsForecast) {
  // Builds the expected preview list, one object per month in the order given. The doubles still
  // match whole numbers in a reply, because json compares numbers by value: 1100.0 equals 1100.
  auto rows = [](std::initializer_list<std::pair<const char*, double>> months) {
    json out = json::array();
    for (auto [month, amount] : months) out.push_back({{"amount", amount}, {"month", month}});
    return out;
  };
  // The count is of months after the effective one: 2 from September gives September, October and
  // November. The body names no session, so the preview has to find it through the bill.
  const json bill_body = {{"bill_id", bill_}, {"effective_month", "2026-09"}, {"amount", 1300}, {"count", 2}};
  const auto bill = answer("preview_bill_change", {{"body", bill_body}});
  EXPECT_EQ(bill["current"], rows({{"2026-09-01", 1100}, {"2026-10-01", 1100}, {"2026-11-01", 1100}}));
  EXPECT_EQ(bill["onward"], rows({{"2026-09-01", 1300}, {"2026-10-01", 1300}, {"2026-11-01", 1300}}));
  // The one-month variant returns to 1100 in October, while the onward variant stays at 1300.
  EXPECT_EQ(bill["this_month_only"], rows({{"2026-09-01", 1300}, {"2026-10-01", 1100}, {"2026-11-01", 1100}}));
  // Saves the same month and amount that were previewed. The first preview must be taken before
  // this, since the save changes what counts as current.
  answer("create_bill_schedule", {{"body", {{"bill_id", bill_}, {"effective_month", "2026-09"}, {"amount", 1300}}}});
  // The same request now answers 1300 for all three months as current, equal to the onward list
  // kept from before the save.
  EXPECT_EQ(answer("preview_bill_change", {{"body", bill_body}})["current"], bill["onward"]);

  // The stream's request calls its amount new_amount, and a count of 1 gives two rows, September
  // and October.
  const json stream_body = {
      {"income_stream_id", stream_}, {"effective_month", "2026-09"}, {"new_amount", 950}, {"count", 1}};
  const auto income = answer("preview_income_change", {{"body", stream_body}});
  EXPECT_EQ(income["current"], rows({{"2026-09-01", 800}, {"2026-10-01", 800}}));
  EXPECT_EQ(income["onward"], rows({{"2026-09-01", 950}, {"2026-10-01", 950}}));
  answer("create_income_adjustment",
         {{"body", {{"income_stream_id", stream_}, {"effective_month", "2026-09"}, {"new_amount", 950}}}});
  EXPECT_EQ(answer("preview_income_change", {{"body", stream_body}})["current"], income["onward"]);
}

// The live doors that change or delete one bill or stream take only the live
// plan's: a what-if item is changed and deleted through its session's doors.
// Each refusal leaves the file as it was, and the session's forecast still
// holds the item.
TEST_F(WhatIfLiveDoors, AWhatIfItemIsNotChangedAtALiveDoor) {
  // Builds the part of the sentence that all these refusals share; each entry below puts its own
  // command name in front.
  const auto in_session = [&](const char* kind, std::int64_t id) {
    return fmt::format("{} {} is in what-if \"Trip\", not in the live plan", kind, id);
  };
  // Each entry is a command, its arguments and the full text expected. The spending and the
  // override both aim at August, the month whose forecast is read afterwards.
  const std::vector<testing_support::Refusal> calls = {
      {"create_spending",
       {{"billId", bill_}, {"body", {{"month", "2026-08"}, {"amount", 50}}}},
       "create_spending: invalid: " + in_session("bill", bill_)},
      {"upsert_bill_override",
       {{"billId", bill_}, {"monthNumber", 8}, {"body", {{"amount", 10}}}},
       "upsert_bill_override: invalid: " + in_session("bill", bill_)},
      {"toggle_bill_lock", {{"billId", bill_}}, "toggle_bill_lock: invalid: " + in_session("bill", bill_)},
      {"update_bill",
       {{"billId", bill_}, {"body", {{"label", "Daycare"}}}},
       "update_bill: invalid: " + in_session("bill", bill_)},
      {"delete_bill", {{"billId", bill_}}, "delete_bill: invalid: " + in_session("bill", bill_)},
      {"update_income_stream",
       {{"streamId", stream_}, {"body", {{"label", "Advice"}}}},
       "update_income_stream: invalid: " + in_session("income_stream", stream_)},
      {"delete_income_stream",
       {{"streamId", stream_}},
       "delete_income_stream: invalid: " + in_session("income_stream", stream_)},
  };
  // All the calls run before the forecast is read, so one reading covers the whole list: a
  // deletion or an August override that got through would show against the 1100 and 800 expected
  // below.
  expect_refusals(calls);
  const auto months = answer("project", {{"req", {{"sandbox_id", session_}, {"end_month", "2026-09"}}}})["months"];
  EXPECT_EQ(months["2026-08-01"]["bills_applied"][std::to_string(bill_)], 1100);
  EXPECT_EQ(months["2026-08-01"]["income_applied"][std::to_string(stream_)], 800);
  // The session's own doors still change it.
  EXPECT_EQ(answer("update_sandbox_bill",
                   {{"sandboxId", session_}, {"billId", bill_}, {"body", {{"label", "Daycare"}}}})["label"],
            "Daycare");
}

// A session's own doors take only that session's items: a live item, or one
// of another session, is refused with the refusal the live doors give a
// what-if item, what it is about as fields, and the file is left as it was.
TEST_F(WhatIfLiveDoors, ALiveItemIsNotChangedAtASessionsDoor) {
  const std::int64_t live_bill = answer("create_bill", {{"body",
                                                         {{"label", "Rent"},
                                                          {"default_amount", 1500},
                                                          {"start_month", "2026-01"},
                                                          {"pay_from_account_id", checking_}}}})["id"];
  const std::int64_t live_stream = answer("create_income_stream", {{"body",
                                                                    {{"scenario_id", 1},
                                                                     {"label", "Salary"},
                                                                     {"amount", 3000},
                                                                     {"start_month", "2026-01"},
                                                                     {"deposit_account_id", checking_}}}})["id"];
  // A second session with no items of its own. It asks for Trip's bill and stream, which gives the
  // cases where the item belongs to another session.
  const std::int64_t other = answer("create_sandbox", {{"body", {{"label", "Move"}}}})["id"];
  // Where the item really is appears twice: in_sandbox is the figure in the reply, null for the
  // live plan or else the session's id, and where is the wording for the same place in the
  // sentence.
  struct Case {
    std::string command;
    json args;
    const char* kind;
    std::int64_t id;
    json in_sandbox;
    std::string where;
  };
  const json label = {{"label", "Renamed"}};
  const std::vector<Case> cases = {
      {"update_sandbox_bill",
       {{"sandboxId", session_}, {"billId", live_bill}, {"body", label}},
       "bill",
       live_bill,
       nullptr,
       "the live plan"},
      {"delete_sandbox_bill",
       {{"sandboxId", session_}, {"billId", live_bill}},
       "bill",
       live_bill,
       nullptr,
       "the live plan"},
      {"update_sandbox_stream",
       {{"sandboxId", session_}, {"streamId", live_stream}, {"body", label}},
       "income_stream",
       live_stream,
       nullptr,
       "the live plan"},
      {"delete_sandbox_stream",
       {{"sandboxId", session_}, {"streamId", live_stream}},
       "income_stream",
       live_stream,
       nullptr,
       "the live plan"},
      {"update_sandbox_bill",
       {{"sandboxId", other}, {"billId", bill_}, {"body", label}},
       "bill",
       bill_,
       session_,
       "what-if \"Trip\""},
      {"delete_sandbox_stream",
       {{"sandboxId", other}, {"streamId", stream_}},
       "income_stream",
       stream_,
       session_,
       "what-if \"Trip\""},
  };
  // The file is read anew before each call, so a change is reported under the case that made it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const auto bytes = file_bytes();
    const Reply r = call(c.command, c.args);
    ASSERT_FALSE(r.ok) << r.json;
    // The session asked is taken from the case's own arguments. The label choice knows two
    // sessions, so a case asking a third would need its label added here.
    const std::int64_t asked = c.args.at("sandboxId");
    const std::string asked_label = asked == session_ ? "Trip" : "Move";
    // The whole reply is compared, so an extra or missing field fails too. When Move asks for
    // Trip's bill 7, the detail ends: bill 7 is in what-if "Trip", not in what-if "Move", with
    // Trip's id as in_sandbox and Move's as asked_sandbox.
    EXPECT_EQ(json::parse(r.json),
              json({{"code", "error"},
                    {"detail", fmt::format("{}: invalid: {} {} is in {}, not in what-if \"{}\"", c.command, c.kind,
                                           c.id, c.where, asked_label)},
                    {"rule", "not_in_plan"},
                    {"kind", c.kind},
                    {"figures", {{"id", c.id}, {"in_sandbox", c.in_sandbox}, {"asked_sandbox", asked}}}}));
    EXPECT_TRUE(file_bytes() == bytes) << "the plan file changed";
  }
  // A session that is not there is named as such.
  expect_refusals({{"update_sandbox_bill",
                    {{"sandboxId", 99}, {"billId", live_bill}, {"body", label}},
                    "update_sandbox_bill: invalid: sandbox_session 99 not found"}});
}

// The preview of a what-if item's deletion shows what the deletion takes out
// of its session's forecast, as the session's own delete then does.
TEST_F(WhatIfLiveDoors, ThePreviewOfAWhatIfDeletionShowsItsSession) {
  // The request and the reply use different words for a stream: it is asked for as "income_stream"
  // and listed as "income".
  struct Case {
    const char* what;
    std::int64_t id;
    const char* kind;
    double amount;
  };
  // Nothing is deleted in this loop, so the stream's preview still sees the bill in the session.
  for (const Case& c : {Case{"bill", bill_, "bill", 1100}, Case{"income_stream", stream_, "income", 800}}) {
    SCOPED_TRACE(c.what);
    const auto bytes = file_bytes();
    const auto preview = answer("preview_delete", {{"body", {{"what", c.what}, {"id", c.id}}}});
    EXPECT_TRUE(file_bytes() == bytes);
    // Stops the test when no change is listed, because indexing a const json array does not check
    // its bounds and the next line reads the first element.
    ASSERT_GT(preview["change_count"].get<std::int64_t>(), 0) << preview.dump();
    const json& first = preview["changes"][0];
    EXPECT_EQ(first["item_type"], c.kind);
    EXPECT_EQ(first["id"], c.id);
    EXPECT_EQ(first["month"], "2026-07-01");
    EXPECT_EQ(first["before"], c.amount);
    // A null after means the item is gone from that month, which is different from an amount of
    // zero.
    EXPECT_EQ(first["after"], nullptr);
  }
  // What the session's delete does is what the preview said.
  const auto preview = answer("preview_delete", {{"body", {{"what", "bill"}, {"id", bill_}}}});
  // The month comes back as a full date and is used in two forms: whole as a key into months, and
  // cut to its first seven characters as the request's end_month, so "2027-06-01" becomes
  // "2027-06".
  const std::string end = preview["net_worth_at_end"]["month"];
  const json req = {{"sandbox_id", session_}, {"end_month", end.substr(0, 7)}};
  // Must be read before the delete, as must the preview above; the same request is then repeated,
  // so the two forecasts differ by the deletion alone.
  const json before = answer("project", {{"req", req}})["months"];
  answer("delete_sandbox_bill", {{"sandboxId", session_}, {"billId", bill_}});
  const json after = answer("project", {{"req", req}})["months"];
  // Checked before the lookups, because reading a missing key from a const json object is
  // undefined.
  ASSERT_TRUE(after.contains(end)) << end;
  EXPECT_EQ(preview["net_worth_at_end"]["before"], before[end]["net_worth"]);
  // The net worth the preview promised must equal the one the session's forecast gives once the
  // bill is really deleted.
  EXPECT_EQ(preview["net_worth_at_end"]["after"], after[end]["net_worth"]);
}

}  // namespace
}  // namespace app
