/*
 * Calls the one-time income and expense commands by name on a plan file and checks the answers,
 * the refusals and the stored rows. Most tests loop over a table of the two kinds, which supplies
 * the command names, the table and the account field, so one body of checks covers both. The
 * fixture first stores two accounts, one session and one item per kind, and the tests count on
 * those ids. The last test leaves the item commands and follows an expense into the projection.
 */
#include <gtest/gtest.h>

#include "app/commands/plan_item_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::PlanItemCommandTest;
using testing_support::Refusal;

// The two kinds share every handler; each test runs over both.
struct Kind {
  std::string income_or_expense;  // command suffix
  std::string table;              // also the not-found kind word
  std::string account;            // the kind's account field
  std::string other_account;      // the other kind's, which is refused
  std::string list;
};

// Each row mirrors the other: the account field one kind accepts is the one the other must refuse.
// `table` is also the word in a not-found message, as in "one_time_income 99 not found".
const Kind kKinds[] = {
    {"income", "one_time_income", "deposit_account_id", "pay_from_account_id", "list_one_time_income"},
    {"expense", "one_time_expenses", "pay_from_account_id", "deposit_account_id", "list_one_time_expenses"},
};

class OneTimeCommands : public PlanItemCommandTest {
 protected:
  // Both items get id 5 on purpose, so a command that reached the wrong table would find a row
  // there instead of failing. Accounts 1 and 2 and session 1 exist, while 99 is free for the
  // not-found cases.
  void SetUp() override {
    PlanItemCommandTest::SetUp();
    add_rows("accounts", json::parse(R"([
        {"id": 1, "name": "Checking", "type": "checking"},
        {"id": 2, "name": "Savings", "type": "savings"}
      ])"));
    add_rows("sandbox_sessions", json::parse(R"({"id": 1, "label": "Try"})"));
    add_rows("one_time_income", json::parse(R"(
        {"id": 5, "label": "Bonus", "amount": 500, "planned_month": "2027-03-01"}
      )"));
    add_rows("one_time_expenses", json::parse(R"(
        {"id": 5, "label": "Roof", "amount": 900, "planned_month": "2027-04-01"}
      )"));
  }
  // Builds the full command name: "create" with the income kind gives "create_one_time_income".
  static std::string cmd(const std::string& verb, const Kind& k) { return verb + "_one_time_" + k.income_or_expense; }
};

TEST_F(OneTimeCommands, RefusalsAreExactAndWriteNothing) {
  for (const auto& k : kKinds) {
    const auto create = cmd("create", k), update = cmd("update", k), remove = cmd("delete", k);
    const json good = {{"label", "x"}, {"amount", 10}, {"planned_month", "2031-07"}};
    // Patches a copy of the valid body, so a case differs from it in just the named fields. A
    // merge patch removes a key whose value is null, so `with({{"planned_month", nullptr}})` sends
    // a body without the month, not one with a null month.
    auto with = [&](const json& patch) {
      json b = good;
      b.merge_patch(patch);
      return json{{"body", b}};
    };
    // Two forms of message are expected. Faults in the body's fields come back bare, such as
    // "amount required", while faults found by the writer or in `itemId` start with the command's
    // name. The item 99 case sends an empty change and is still refused, so the row must exist
    // even when nothing would be altered. In the -2500 case session 1 does exist, which leaves the
    // amount as the only fault.
    expect_refusals({
        {create, {{"body", json::object()}}, "label required"},
        {create, {{"body", {{"label", 3}, {"amount", 10}, {"planned_month", "2031-07"}}}}, "label must be text"},
        {create, {{"body", {{"label", "x"}}}}, "amount required"},
        {create, with({{"amount", "12"}}), "amount must be a number"},
        {create, with({{"planned_month", nullptr}}), "planned_month required"},
        {create, {{"body", json::array()}}, "body must be an object"},
        // A value of another kind is refused rather than stored as none.
        {create, with({{k.account, "1"}}), k.account + " must be a whole number"},
        {create, with({{"sandbox_session_id", 1.0}}), "sandbox_session_id must be a whole number"},
        {create, with({{"is_milestone", 2}}), "is_milestone must be true or false"},
        {update, {{"itemId", 5}, {"body", {{"is_milestone", "yes"}}}}, "is_milestone must be true or false"},
        {create, with({{"planned_month", "2031/07"}}), create + ": invalid: bad planned_month: 2031/07"},
        {create, with({{"planned_month", "2031-7"}}), create + ": invalid: bad planned_month: 2031-7"},
        // A minus sign would turn an expense into income and back.
        {create, with({{"amount", -0.01}}), create + ": invalid: amount must be non-negative"},
        {create, with({{"amount", -2500}, {"sandbox_session_id", 1}}),
         create + ": invalid: amount must be non-negative"},
        {update, {{"itemId", 5}, {"body", {{"amount", -1}}}}, update + ": invalid: amount must be non-negative"},
        {create, with({{k.account, 99}}), create + ": invalid: account 99 not found"},
        {create, with({{"sandbox_session_id", 99}}), create + ": invalid: sandbox_session 99 not found"},
        {update, {{"itemId", 99}, {"body", json::object()}}, update + ": invalid: " + k.table + " 99 not found"},
        {update,
         {{"itemId", 5}, {"body", {{"planned_month", "31-07"}}}},
         update + ": invalid: bad planned_month: 31-07"},
        {update, {{"itemId", 5}, {"body", {{k.account, 99}}}}, update + ": invalid: account 99 not found"},
        {update, {{"body", json::object()}}, update + ": itemId required"},
        {remove, {{"itemId", 99}}, remove + ": invalid: " + k.table + " 99 not found"},
        {remove, {{"itemId", 1.5}}, remove + ": itemId must be a whole number"},
    });
  }
}

// The first body gives the required fields and a false milestone flag, which shows the defaults;
// the second fills in the account and the notes and sends the flag as 1.
TEST_F(OneTimeCommands, CreateReadsEachFieldByItsType) {
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.table);
    auto created =
        answer(cmd("create", k),
               {{"body", {{"label", "x"}, {"amount", 12}, {"planned_month", "2031-07"}, {"is_milestone", false}}}});
    // The nine fields are the eight read below, counting the kind's own account, plus `id`. The
    // count comes before those reads because `[]` on a mutable json adds a null for a missing key,
    // which would raise the count.
    EXPECT_EQ(created.size(), 9u) << created.dump();
    EXPECT_EQ(created["label"], "x");
    // Compared as text because json treats 12 and 12.0 as equal; only the dump shows that the
    // amount sent as an integer comes back as a real number.
    EXPECT_EQ(created["amount"].dump(), "12.0");
    // A month without a day is stored as the first of that month.
    EXPECT_EQ(created["planned_month"], "2031-07-01");
    EXPECT_EQ(created[k.account], nullptr);
    // `contains` adds no key, whereas `[]` would create the field and read it as null.
    EXPECT_FALSE(created.contains(k.other_account));
    EXPECT_EQ(created["sandbox_session_id"], nullptr);
    EXPECT_EQ(created["is_milestone"], 0);
    EXPECT_EQ(created["notes"], nullptr);
    EXPECT_TRUE(created["created_at"].is_string());

    auto full = answer(cmd("create", k), {{"body",
                                           {{"label", "Gift"},
                                            {"amount", 40.5},
                                            {"planned_month", "2031-08"},
                                            {k.account, 2},
                                            {"notes", "n"},
                                            {"is_milestone", 1}}}});
    EXPECT_EQ(full[k.account], 2);
    EXPECT_EQ(full["amount"], 40.5);
    EXPECT_EQ(full["is_milestone"], 1);
  }
}

TEST_F(OneTimeCommands, RoundTripLiveAndInASession) {
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.table);
    // Both months lie before those of the stored items (2027-03 and 2027-04), so the new rows come
    // ahead of id 5 in the lists below.
    auto live = answer(cmd("create", k), {{"body", {{"label", "Car"}, {"amount", 100}, {"planned_month", "2026-09"}}}});
    auto boxed = answer(
        cmd("create", k),
        {{"body", {{"label", "Trip"}, {"amount", 50}, {"planned_month", "2026-08"}, {"sandbox_session_id", 1}}}});
    const auto live_id = live["id"], boxed_id = boxed["id"];
    // Reduces a list answer to its ids in the order given, so one comparison checks both which
    // rows are shown and how they are sorted.
    auto ids = [&](const json& args) {
      json out = json::array();
      for (const auto& r : answer(k.list, args)) out.push_back(r["id"]);
      return out;
    };
    // Ordered by planned month; a session adds its own rows to the live ones.
    EXPECT_EQ(ids(json::object()), json::array({live_id, 5}));
    // A null session means the same as none: live rows only.
    EXPECT_EQ(ids({{"sandboxId", nullptr}}), json::array({live_id, 5}));
    EXPECT_EQ(ids({{"sandboxId", 1}}), json::array({boxed_id, live_id, 5}));

    // A required field cannot be cleared: null is refused and nothing changes.
    const auto before = rows(k.table);
    // Only the end of the message is compared, so the check holds with or without the command's
    // name in front.
    EXPECT_EQ(json::parse(call(cmd("update", k), {{"itemId", live_id}, {"body", {{"amount", nullptr}}}}).json)["detail"]
                  .get<std::string>()
                  .ends_with("amount required"),
              true);
    EXPECT_EQ(rows(k.table), before);

    // An update keeps what it is not given and cannot move the item into a
    // session: it takes no session, nor the other kind's account.
    for (const std::string& key : {std::string("sandbox_session_id"), k.other_account}) {
      // `notes` is a valid field, and both account 1 and session 1 exist, so the extra key alone
      // causes the refusal.
      expect_refused(cmd("update", k), {{"itemId", live_id}, {"body", {{"notes", "paid"}, {key, 1}}}},
                     {{"code", "error"}, {"detail", cmd("update", k) + ": unknown field: " + key}});
    }
    // Moving the car from 2026-09 to 2032-01 places it behind the fixture's item, which is why the
    // later checks look for it last.
    auto updated =
        answer(cmd("update", k), {{"itemId", live_id}, {"body", {{"planned_month", "2032-01"}, {"notes", "paid"}}}});
    EXPECT_EQ(updated["planned_month"], "2032-01-01");
    EXPECT_EQ(updated["amount"], 100.0);
    EXPECT_EQ(updated["label"], "Car");
    EXPECT_EQ(updated["sandbox_session_id"], nullptr);
    // A null body is not an empty change: it is refused, while `{}` is accepted, as the last line
    // of this test shows.
    expect_refused(cmd("update", k), {{"itemId", live_id}, {"body", nullptr}},
                   {{"code", "error"}, {"detail", "body must be an object"}});
    auto listed = answer(k.list, json::object());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["notes"], "paid");
    // The session's trip (2026-08) stays first, then id 5 in 2027, then the moved car.
    EXPECT_EQ(ids({{"sandboxId", 1}}), json::array({boxed_id, 5, live_id}));

    // The session's item is changed and deleted like a live one.
    EXPECT_EQ(answer(cmd("update", k), {{"itemId", boxed_id}, {"body", {{"label", "Trip 2"}}}})["sandbox_session_id"],
              1);
    // A delete has no row to return, so its answer is null.
    EXPECT_EQ(answer(cmd("delete", k), {{"itemId", boxed_id}}), nullptr);
    EXPECT_EQ(answer(cmd("delete", k), {{"itemId", live_id}}), nullptr);
    EXPECT_EQ(ids({{"sandboxId", 1}}), json::array({5}));
  }
  // The expense commands never touch income rows of the same id.
  EXPECT_EQ(rows("one_time_income").size(), 1u);
  // Row 5 must still be in the expense table, since an update of a missing id would be refused
  // even with an empty body.
  EXPECT_EQ(call("update_one_time_expense", {{"itemId", 5}, {"body", json::object()}}).ok, true);
}

// Traces 250 paid from a balance of 1000 through four months: it counts as an expense in August
// alone, yet the balance stays at 750 in September. The fixture's own expense falls in 2027-04,
// outside the range.
TEST_F(OneTimeCommands, AnExpenseShowsInItsMonth) {
  set_rows("accounts", {{"current_balance", 1000}}, {{"id", 1}});
  answer("create_one_time_expense",
         {{"body", {{"label", "Repair"}, {"amount", 250}, {"planned_month", "2026-08"}, {"pay_from_account_id", 1}}}});
  auto months = project("2026-06", "2026-09")["months"];
  json seen = json::array();
  // The months are an object keyed by date, and json keeps keys sorted, so dates written year
  // first come out in calendar order.
  for (const auto& [month, m] : months.items()) {
    seen.push_back({month, m["one_time_expenses"].size(), m["total_expenses"], m["account_balances"]["1"]});
  }
  EXPECT_EQ(seen, json::parse(R"([["2026-06-01",0,0.0,1000.0],["2026-07-01",0,0.0,1000.0],
                                  ["2026-08-01",1,250.0,750.0],["2026-09-01",0,0.0,750.0]])"));
}

}  // namespace
}  // namespace app
