/*
 * Sends bill commands by name, with JSON arguments, to a small test database and checks what they
 * answer, what they store and the exact words in which they refuse. A test seeds rows with
 * add_rows or through the commands themselves, then uses answer for a result it goes on to read,
 * or call when it needs the ok flag and the raw reply. Refusals are paired with a before and after
 * comparison, either of the file's bytes or of the tables in snapshot. Tests about displayed
 * amounts also run the project command, so that the bill list and the forecast are held to the
 * same figures. Table-driven cases share one database within a test, so accepted commands shape
 * the cases after them.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

// Today is 15 June 2026: the current month is 2026-06 and every month used
// below lies ahead of it.
class BillCommands : public CommandTest {
 protected:
  // The base fixture is set up first, because the rows added here need its database. Account 1 is
  // both the default account and the one add_bill pays from, so a test that adds accounts of its
  // own must use other ids.
  void SetUp() override {
    CommandTest::SetUp();
    add_rows("accounts", json::parse(R"(
        {"id": 1, "name": "Checking", "type": "checking", "current_balance": 10000}
      )"));
    set_rows("user_settings", {{"default_account_id", 1}});
  }

  // Every row of a table as text, for before/after comparisons.
  std::vector<std::string> table_rows(const std::string& table) {
    // Rows are compared as dumped text in the order stored_rows gives them, so a changed value, an
    // added or removed row and a changed order all make two results differ.
    std::vector<std::string> out;
    for (const auto& row : stored_rows(table)) out.push_back(row.dump());
    return out;
  }

  // Covers the five tables listed here and nothing else: a change to accounts, settings or sandbox
  // sessions would not show. Tests that must see any change at all compare file_bytes() instead.
  std::vector<std::vector<std::string>> snapshot() {
    return {table_rows("bills"), table_rows("amount_changes"), table_rows("monthly_overrides"),
            table_rows("spending_entries"), table_rows("event_completions")};
  }

  // Creates a bill through the real create_bill command and returns its id. The given fields are
  // laid over the defaults key by key, so {{"label", "Rent"}} changes the label and keeps the
  // amount of 100, the January 2026 start and paying account 1.
  std::int64_t add_bill(const json& fields) {
    json body = {{"label", "Power"}, {"default_amount", 100}, {"start_month", "2026-01"}, {"pay_from_account_id", 1}};
    // add_bill({}) passes a null value, not an empty object, because empty braces
    // default-construct the json. update() throws on anything but an object, so this check is what
    // lets a test ask for the plain default bill.
    if (fields.is_object()) body.update(fields);
    return answer("create_bill", {{"body", body}})["id"].get<std::int64_t>();
  }

  // The amounts of a list of {month, amount} rows.
  static std::vector<double> amounts(const json& rows) {
    // get<double>() throws on a null or a text, so a row without a numeric amount ends the test
    // with an error instead of slipping in as 0.
    std::vector<double> out;
    for (const auto& r : rows) out.push_back(r["amount"].get<double>());
    return out;
  }
  // The companion of amounts for the same rows: together they let a preview series be checked once
  // for its months and once for its figures.
  static std::vector<std::string> months(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r["month"].get<std::string>());
    return out;
  }
};

// An entry moved onto a month where its bill already has one of its kind is
// refused in the writer's words, naming the bill and the month; an entry of
// the other kind may share the month.
TEST_F(BillCommands, AScheduleEntryMovedOntoATakenMonthIsRefused) {
  const auto bill = add_bill({{"label", "Rent"}});
  // Stores a change of 900 for the bill in the given month and returns its id. The flag picks the
  // kind: true for a change of that one month, false for one that holds from that month on.
  auto entry = [&](const char* month, bool one_month) {
    const char* command = one_month ? "set_month_override" : "create_bill_schedule";
    return answer(command, {{"body", {{"bill_id", bill}, {"effective_month", month}, {"amount", 900}}}})["id"];
  };
  // Takes March 2027 for the from-a-month-on kind. Its id is not needed; the entry is here to be
  // collided with.
  entry("2027-03", false);
  const json may = entry("2027-05", false);
  const json june = entry("2027-06", true);
  // Read after the three entries are stored and before the move, so the comparison below covers
  // the refused update alone.
  const std::string before = file_bytes();
  auto reply = call("update_bill_schedule", {{"entryId", may}, {"body", {{"effective_month", "2027-03"}}}});
  EXPECT_EQ(
      json::parse(reply.json),
      (json{{"code", "error"}, {"detail", "update_bill_schedule: invalid: Rent already has a change in March 2027"}}));
  EXPECT_EQ(file_bytes(), before);
  // The June entry is of the one-month kind, so March is still free for it although a standing
  // change starts there. The month is sent as 2027-03 and comes back as the first day, 2027-03-01.
  EXPECT_EQ(answer("update_bill_schedule",
                   {{"entryId", june}, {"body", {{"effective_month", "2027-03"}}}})["effective_month"],
            "2027-03-01");
}

// Walks a table of bad requests against one database and checks the full text of each refusal,
// then checks once that none of them stored anything. The schema version part has to stay last,
// since raising the version makes the commands after it fail for that reason instead.
TEST_F(BillCommands, EveryRejectionText) {
  // Rows below that name bill 1 mean this bill. Some reach their message only because it exists
  // and is not seasonal, such as the refusal of a usual amount per month.
  add_bill({});
  struct Case {
    const char* command;
    json args;
    std::string detail;
  };
  // No bill 42 is ever created here, and several commands must report that in the same words, each
  // behind its own name.
  const std::string no_bill = "invalid: bill 42 not found";
  // The rows also fix which check comes first. An empty create_bill_schedule body complains of the
  // amount, not the bill, while set_month_override asks for bill_id first. update_bill_schedule
  // rejects the month 2026/05 for entry 1 although no entry is stored, so the month's text is
  // checked before the entry is looked up. Whole numbers and flags must arrive as such: 12.0 and
  // 2.0 are refused although they have no fraction.
  const Case cases[] = {
      // Body messages, bare.
      {"create_bill", {{"body", json::object()}}, "label required"},
      {"create_bill", {{"body", {{"label", "x"}, {"default_amount", "120"}}}}, "default_amount must be a number"},
      {"create_bill", {{"body", {{"label", "x"}, {"default_amount", 1}}}}, "start_month required"},
      {"create_bill", {{"body", "not an object"}}, "body must be an object"},
      {"create_bill",
       {{"body", {{"label", "x"}, {"default_amount", 1}, {"start_month", "2026-07"}, {"is_active", 2.0}}}},
       "is_active must be true or false"},
      {"preview_bill_change", {{"body", {{"bill_id", 12.0}}}}, "bill_id must be a whole number"},
      {"preview_bill_change", {{"body", {{"bill_id", 1}}}}, "effective_month required"},
      {"preview_bill_change", {{"body", {{"bill_id", 1}, {"effective_month", "2026-07"}}}}, "amount required"},
      {"preview_bill_change",
       {{"body", {{"bill_id", 1}, {"effective_month", "2026-07"}, {"amount", 1}, {"count", "3"}}}},
       "count must be a whole number"},
      {"preview_bill_change",
       {{"body", {{"bill_id", 1}, {"effective_month", "2026-07"}, {"amount", 1}, {"count", 3.5}}}},
       "count must be a whole number"},
      {"preview_bill_change",
       {{"body", {{"bill_id", 1}, {"effective_month", "2026-07"}, {"amount", 1}, {"count", -1}}}},
       "count must be non-negative"},
      {"create_bill_schedule", {{"body", {{"bill_id", 1}, {"effective_month", "2026-07"}}}}, "amount required"},
      {"create_bill_schedule", {{"body", json::object()}}, "amount required"},
      {"create_bill_schedule", {{"body", {{"amount", "5"}}}}, "amount must be a number or null"},
      {"create_bill_schedule", {{"body", {{"amount", nullptr}}}}, "bill_id required"},
      {"create_bill_schedule", {{"body", {{"amount", 5}, {"bill_id", 1}}}}, "effective_month required"},
      {"set_month_override", {{"body", {{"effective_month", "2026-07"}}}}, "bill_id required"},
      {"set_month_override", {{"body", {{"bill_id", 1}, {"effective_month", "2026-07"}}}}, "amount required"},
      {"set_bill_usual_amount", {{"body", {{"bill_id", 1}}}}, "effective_month required"},
      {"set_bill_usual_amount", {{"body", {{"bill_id", 1}, {"effective_month", "2026-07"}}}}, "amount required"},
      {"create_spending", {{"billId", 1}, {"body", json::object()}}, "month required"},
      {"create_spending", {{"billId", 1}, {"body", {{"month", "2026-07-01"}}}}, "amount required"},
      {"upsert_bill_override", {{"billId", 1}, {"monthNumber", 7}, {"body", {{"notes", "x"}}}}, "amount required"},
      // Writer failures behind the command's name.
      {"create_bill",
       {{"body", {{"label", "x"}, {"default_amount", -1}, {"start_month", "2026-07"}}}},
       "create_bill: invalid: amount must be non-negative"},
      {"update_bill", {{"billId", 42}, {"body", json::object()}}, "update_bill: " + no_bill},
      {"delete_bill", {{"billId", 42}}, "delete_bill: " + no_bill},
      {"preview_bill_change",
       {{"body", {{"bill_id", 1}, {"effective_month", "2026-05"}, {"amount", 1}}}},
       "preview_bill_change: invalid: past months can't be changed"},
      {"preview_bill_change",
       {{"body", {{"bill_id", 1}, {"effective_month", "2025-13"}, {"amount", 1}}}},
       "preview_bill_change: invalid: bad effective_month: 2025-13"},
      {"update_bill_schedule",
       {{"entryId", 1}, {"body", {{"effective_month", "2026/05"}}}},
       "update_bill_schedule: invalid: bad effective_month: 2026/05"},
      {"update_bill_schedule",
       {{"entryId", 42}, {"body", json::object()}},
       "update_bill_schedule: invalid: bill schedule entry 42 not found"},
      {"set_month_override",
       {{"body", {{"bill_id", 1}, {"effective_month", "July"}, {"amount", 1}}}},
       "set_month_override: invalid: bad effective_month: July"},
      {"set_bill_usual_amount",
       {{"body", {{"bill_id", 1}, {"effective_month", "2026-07"}, {"amount", 1}}}},
       "set_bill_usual_amount: invalid: only a seasonal bill has a usual amount per month"},
      {"create_spending",
       {{"billId", 42}, {"body", {{"month", "2026-07-01"}, {"amount", 1}}}},
       "create_spending: " + no_bill},
      // A month the plan's reader could not read back is never stored.
      {"create_spending",
       {{"billId", 1}, {"body", {{"month", "2026-13"}, {"amount", 1}}}},
       "create_spending: invalid: bad month: 2026-13"},
      {"create_spending",
       {{"billId", 1}, {"body", {{"month", ""}, {"amount", 1}}}},
       "create_spending: invalid: bad month: "},
      // A year the month comparisons could not order.
      {"create_spending",
       {{"billId", 1}, {"body", {{"month", "+2026-07-01"}, {"amount", 1}}}},
       "create_spending: invalid: bad month: +2026-07-01"},
      {"create_spending",
       {{"billId", 1}, {"body", {{"month", "26-07-01"}, {"amount", 1}}}},
       "create_spending: invalid: bad month: 26-07-01"},
      {"list_spending", {{"billId", 1}, {"month", "2026-13"}}, "list_spending: invalid: bad month: 2026-13"},
      {"upsert_bill_override",
       {{"billId", 1}, {"monthNumber", 13}, {"body", {{"amount", 1}}}},
       "upsert_bill_override: invalid: month_number must be 1\u201312"},
      // A change for a bill that does not exist is refused rather than left for a later bill of that id.
      {"set_month_override",
       {{"body", {{"bill_id", 42}, {"effective_month", "2026-07"}, {"amount", 1}}}},
       "set_month_override: " + no_bill},
      {"create_bill_schedule",
       {{"body", {{"bill_id", 42}, {"effective_month", "2026-07"}, {"amount", 1}}}},
       "create_bill_schedule: " + no_bill},
      // The preview of a change the save would refuse answers the save's refusal, not empty series.
      {"preview_bill_change",
       {{"body", {{"bill_id", 42}, {"effective_month", "2026-07"}, {"amount", 1}}}},
       "preview_bill_change: " + no_bill},
      // Spending is paid out: -200 against a 300 budget would charge 500.
      {"create_spending",
       {{"billId", 1}, {"body", {{"month", "2026-07"}, {"amount", -200}}}},
       "create_spending: invalid: amount must be non-negative"},
  };
  // Taken once, after the bill exists. The comparison after the loop proves that the whole run
  // stored nothing, but it does not tell which row of the table was at fault.
  const auto before = snapshot();
  for (const auto& c : cases) {
    // Puts the command and its arguments into any failure message, without which a failing row
    // could not be told from the others.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto r = call(c.command, c.args);
    // A fatal check: if the command was accepted, its reply holds no refusal to compare, and the
    // accepted write could disturb the rows that follow.
    ASSERT_FALSE(r.ok) << r.json;
    EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)), json({{"code", "error"}, {"detail", c.detail}}));
  }
  EXPECT_EQ(snapshot(), before);

  // A list never upgrades or reads a file of another version.
  set_schema_version(9);
  // The lists answer this text bare, without the command name that writer failures carry in front.
  // The 9 is the version just set on the file and the 8 is the one the program supports.
  const std::string too_new =
      "This database (schema v9) is newer than this version of Merivane supports (schema v8) — update the app "
      "before opening it.";
  // The first element spells out its pair type because the loop takes its element type from there;
  // the bare braces after it are converted to that type.
  for (auto [command, args] : {std::pair<const char*, json>{"list_bills", json::object()},
                               {"list_spending", {{"billId", 1}, {"month", "2026-07-01"}}},
                               {"list_overrides", {{"billId", 1}}},
                               {"get_all_bill_schedules", json::object()}}) {
    auto r = call(command, args);
    ASSERT_FALSE(r.ok) << command;
    EXPECT_EQ(json::parse(r.json)["detail"], too_new) << command;
  }
}

// No bill is created in this test, so bill 1 does not exist. Getting the decoding error instead of
// a "not found" shows that argument types are checked before the bill is looked up.
TEST_F(BillCommands, ArgumentsAreDecodedBeforeAnythingElse) {
  auto r = call("update_bill", {{"billId", "1"}, {"body", json::object()}});
  ASSERT_FALSE(r.ok);
  // value() with a default yields an empty text if the reply has no rule key, so a different kind
  // of error fails the comparison and prints the reply instead of throwing.
  EXPECT_EQ(json::parse(r.json).value("rule", ""), "not_whole_number") << r.json;
  // The entryId is left out here. The check is on the refusal alone, not on its words.
  EXPECT_FALSE(call("delete_spending", {{"billId", 1}}).ok);
}

// Follows one bill through its life: the defaults filled in at creation, a refused update, a
// partial update and the deletion. Later steps rely on the fields sent in the first one.
TEST_F(BillCommands, CreateUpdateAndDeleteABill) {
  auto created = answer("create_bill", {{"body",
                                         {{"label", "Water"},
                                          {"default_amount", 120},
                                          {"start_month", "2026-03"},
                                          {"pay_to_account_id", nullptr},
                                          {"notes", "n"},
                                          {"end_month", "2027-01"},
                                          {"raise_month", 5}}}});
  // Integers and doubles compare by value in this JSON library, so 120 and 120.0 are equal here. A
  // boolean is not equal to a number, however, so the is_active check below does require a numeric
  // 1 and would fail on true.
  EXPECT_EQ(created["default_amount"], 120.0);
  // Neither frequency nor is_active was sent, so these two lines check the values a new bill gets
  // by default.
  EXPECT_EQ(created["frequency"], "monthly");
  EXPECT_EQ(created["is_active"], 1);
  EXPECT_EQ(created["pay_to_account_id"], nullptr);
  const auto id = created["id"];

  // A null clears a field; a value of the wrong type is refused and nothing
  // is stored.
  const std::string before = file_bytes();
  // The body mixes a valid change, clearing the notes, with an invalid one. The bytes must stay
  // equal because the request is taken or refused as a whole: clearing the notes before noticing
  // the bad raise_month would leave half an update behind.
  auto wrong = call("update_bill", {{"billId", id}, {"body", {{"notes", nullptr}, {"raise_month", "7"}}}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(json::parse(wrong.json)["detail"], "raise_month must be a whole number");
  EXPECT_EQ(file_bytes(), before);
  // raise_month is absent from this body and must keep its 5, while the two fields sent as null
  // are emptied. An absent key and a null therefore mean different things to update_bill.
  auto updated = answer("update_bill", {{"billId", id}, {"body", {{"notes", nullptr}, {"end_month", nullptr}}}});
  EXPECT_EQ(updated["notes"], nullptr);
  EXPECT_EQ(updated["end_month"], nullptr);
  EXPECT_EQ(updated["raise_month"], 5);

  // A delete has nothing to return and answers null. The table is checked as well, because the row
  // has to be gone and not merely switched off.
  EXPECT_EQ(answer("delete_bill", {{"billId", id}}), nullptr);
  EXPECT_TRUE(table_rows("bills").empty());
}

// Takes a seasonal bill through its three kinds of change: one from a month on, one for a single
// month and a usual amount for a calendar month. The order matters, since the usual amount for
// July is set after the one-month change of July and replaces it.
TEST_F(BillCommands, ScheduleEntriesAndSeasonalAmounts) {
  const auto bill = add_bill({{"is_seasonal", 1}});
  // An amount of null is accepted here as a value of its own, whereas leaving the key out is
  // refused with "amount required". The label sent along is not kept by this command: it comes
  // back null below.
  auto entry =
      answer("create_bill_schedule",
             {{"body", {{"amount", nullptr}, {"bill_id", bill}, {"effective_month", "2026-08"}, {"label", "x"}}}});
  EXPECT_EQ(entry["amount"], nullptr);
  EXPECT_EQ(entry["label"], nullptr);
  EXPECT_EQ(entry["one_month"], false);

  // Gives the entry that was created with a null amount a figure of 90, leaving its month alone.
  // This is the entry still listed further down.
  auto set = answer("update_bill_schedule", {{"entryId", entry["id"]}, {"body", {{"amount", 90}}}});
  EXPECT_EQ(set["amount"], 90.0);

  // Unlike create_bill_schedule, this command keeps the label it is sent, and its entry is marked
  // as lasting one month.
  auto one = answer("set_month_override",
                    {{"body", {{"bill_id", bill}, {"effective_month", "2026-07"}, {"amount", 70}, {"label", "trip"}}}});
  EXPECT_EQ(one["one_month"], true);
  EXPECT_EQ(one["label"], "trip");

  auto usual = answer("set_bill_usual_amount",
                      {{"body", {{"bill_id", bill}, {"effective_month", "2026-07-01"}, {"amount", 60}}}});
  // The answer repeats the bill and gives the month as its first day. The amount 60 went in as an
  // integer and is compared by value.
  EXPECT_EQ(usual, json({{"bill_id", bill}, {"month", "2026-07-01"}, {"amount", 60.0}}));

  auto schedules = answer("get_all_bill_schedules", json::object());
  ASSERT_EQ(schedules.size(), 1u) << schedules.dump();  // the one-month change gave way to the usual amount
  // The entry left is the August one, which has its amount of 90 by now. Its is_terminator is a
  // number, while one_month above is a boolean, and the two do not compare as equal in this JSON
  // library.
  EXPECT_EQ(schedules[0]["is_terminator"], 0);
  EXPECT_EQ(schedules[0]["source"], "user");

  // The usual amount sent for 2026-07-01 is kept under month number 7 without a year, so it stands
  // for July in general. It shows up in this list and not among the schedules.
  auto overrides = answer("list_overrides", {{"billId", bill}});
  ASSERT_EQ(overrides.size(), 1u);
  EXPECT_EQ(overrides[0]["month_number"], 7);

  // The two kinds are deleted differently: a schedule entry by its own id, a usual amount by its
  // bill and month number. With both gone the lists must answer an empty array, not null.
  EXPECT_EQ(answer("delete_bill_schedule", {{"entryId", entry["id"]}}), nullptr);
  EXPECT_EQ(answer("delete_bill_override", {{"billId", bill}, {"monthNumber", 7}}), nullptr);
  EXPECT_EQ(answer("get_all_bill_schedules", json::object()), json::array());
  EXPECT_EQ(answer("list_overrides", {{"billId", bill}}), json::array());
}

// The list and the forecast find a month's entries by the text "YYYY-MM-01";
// an entry filed under any other spelling of the month was counted nowhere.
TEST_F(BillCommands, SpendingIsFiledUnderTheFirstOfItsMonth) {
  // An envelope bill with the default budget of 100. What is spent from it in a month lowers what
  // the forecast still charges for that month, which makes a misfiled entry visible.
  const auto bill = add_bill({{"is_envelope", 1}});
  // Projects afresh on each call, so it reflects the spending stored so far. The charges are keyed
  // by bill id as text, since the keys of a JSON object are strings.
  const auto forecast_charge = [&] {
    auto projected = answer("project", {{"req", {{"end_month", "2026-08"}}}});
    return projected["months"]["2026-06-01"]["bills_applied"][std::to_string(bill)];
  };
  EXPECT_EQ(forecast_charge(), 100.0);
  // Collects the accepted entries. Its size serves as the expected length of the list later on, so
  // a refused entry that got stored after all would break those checks.
  std::vector<json> ids;
  // The months every writer takes: "YYYY-MM" and its first day.
  for (const char* month : {"2026-06", "2026-06-01"}) {
    SCOPED_TRACE(month);
    // Both spellings must end up as 2026-06-01, the one text by which entries are found again.
    auto entry = answer("create_spending", {{"billId", bill}, {"body", {{"month", month}, {"amount", 10}}}});
    EXPECT_EQ(entry["month"], "2026-06-01");
    ids.push_back(entry["id"]);
  }
  // Any other spelling is refused, never filed under a month of its own.
  for (const char* month : {"2026-6-1", "2026-06-1", "2026-06-15", " 2026-06-01 "}) {
    expect_refused("create_spending", {{"billId", bill}, {"body", {{"month", month}, {"amount", 10}}}},
                   {{"code", "error"}, {"detail", fmt::format("create_spending: invalid: bad month: {}", month)}});
  }
  // The list reads its month by the same rule.
  for (const char* month : {"2026-06", "2026-06-01"}) {
    // Either spelling of the month has to find both entries, including the one that was written
    // with the other spelling.
    EXPECT_EQ(answer("list_spending", {{"billId", bill}, {"month", month}}).size(), ids.size()) << month;
  }
  // A month the list cannot take is refused outright. An empty list would look like a month
  // without spending.
  EXPECT_EQ(json::parse(call("list_spending", {{"billId", bill}, {"month", "2026-06-15"}}).json)["detail"],
            "list_spending: invalid: bad month: 2026-06-15");
  // The envelope's 100 less the 20 already spent.
  EXPECT_EQ(forecast_charge(), 80.0);

  // A deletion names both the bill and the entry. One of the two entries must remain, so the
  // delete takes that entry and not the whole month.
  EXPECT_EQ(answer("delete_spending", {{"billId", bill}, {"entryId", ids[0]}}), nullptr);
  EXPECT_EQ(answer("list_spending", {{"billId", bill}, {"month", "2026-06-01"}}).size(), ids.size() - 1);
}

// Checks the three series of a preview against each other, then the limits of count, and that
// previewing never writes.
TEST_F(BillCommands, PreviewOfAMonthlyBill) {
  const auto bill = add_bill({});
  // The count is the number of charges after the asked month, so 2 gives three rows: July, August
  // and September.
  const json body = {{"bill_id", bill}, {"effective_month", "2026-07"}, {"amount", 150}, {"count", 2}};
  const auto before = snapshot();
  auto p = answer("preview_bill_change", {{"body", body}});
  EXPECT_EQ(p["bill_id"], bill);
  EXPECT_EQ(p["month"], "2026-07-01");
  EXPECT_EQ(p["amount"], 150.0);
  EXPECT_EQ(months(p["current"]), (std::vector<std::string>{"2026-07-01", "2026-08-01", "2026-09-01"}));
  EXPECT_EQ(amounts(p["current"]), (std::vector<double>{100, 100, 100}));
  // The same new amount in two readings: as a one-month change it gives 150, 100, 100, and as a
  // change from July on it gives 150, 150, 150.
  EXPECT_EQ(amounts(p["this_month_only"]), (std::vector<double>{150, 100, 100}));
  EXPECT_EQ(amounts(p["onward"]), (std::vector<double>{150, 150, 150}));
  // The usual part is for seasonal bills, which this one is not, so it is null. Both existing
  // entries are null too, because no change has been stored for July.
  EXPECT_EQ(p["usual"], nullptr);
  EXPECT_EQ(p["existing"], json({{"this_month_only", nullptr}, {"onward", nullptr}}));

  // The same answer again, and nothing stored.
  EXPECT_EQ(answer("preview_bill_change", {{"body", body}}), p);
  EXPECT_EQ(snapshot(), before);

  // The current month may be previewed; no count means 2.
  auto q = answer("preview_bill_change",
                  {{"body", {{"bill_id", bill}, {"effective_month", "2026-06"}, {"amount", 1}, {"count", nullptr}}}});
  // A null count is treated like a missing one: the asked month and 2 more make 3 rows.
  EXPECT_EQ(q["current"].size(), 3u);
  auto zero = answer("preview_bill_change",
                     {{"body", {{"bill_id", bill}, {"effective_month", "2026-07"}, {"amount", 1}, {"count", 0}}}});
  // A count of 0 is valid and leaves just the asked month, in contrast to -1, which is refused.
  EXPECT_EQ(zero["onward"].size(), 1u);
  // The largest count asks for every month of the window (current month to the asked month + 25).
  auto all = answer("preview_bill_change", {{"body",
                                             {{"bill_id", bill},
                                              {"effective_month", "2026-07"},
                                              {"amount", 1},
                                              {"count", std::numeric_limits<std::uint64_t>::max()}}}});
  EXPECT_EQ(all["current"].size(), 26u);
  EXPECT_EQ(all["current"].back()["month"], "2028-08-01");

  // A bill that does not exist is refused rather than previewed as empty.
  auto missing =
      call("preview_bill_change", {{"body", {{"bill_id", 42}, {"effective_month", "2026-07"}, {"amount", 1}}}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(json::parse(missing.json)["detail"], "preview_bill_change: invalid: bill 42 not found");
  EXPECT_EQ(snapshot(), before);
}

// Here the bill does not pay every month and already has a change in the asked month, so the
// preview has to step by charges and show what the new amount would replace.
TEST_F(BillCommands, PreviewOfAQuarterlyBillWithAStoredOneMonthChange) {
  const auto bill = add_bill({{"frequency", "quarterly"}, {"start_month", "2026-07"}});
  // Stored before the preview, so the bill already pays 130 in July and not its own 100.
  answer("set_month_override", {{"body", {{"bill_id", bill}, {"effective_month", "2026-07"}, {"amount", 130}}}});
  auto p =
      answer("preview_bill_change", {{"body", {{"bill_id", bill}, {"effective_month", "2026-07"}, {"amount", 150}}}});
  // With no count given there are 2 more charges after the first. They are counted in payments,
  // not calendar months, so a quarterly bill reaches January 2027.
  EXPECT_EQ(months(p["current"]), (std::vector<std::string>{"2026-07-01", "2026-10-01", "2027-01-01"}));
  // The current series includes the stored 130. The one-month preview puts 150 in its place, and
  // October and January keep the bill's own 100 in both.
  EXPECT_EQ(amounts(p["current"]), (std::vector<double>{130, 100, 100}));
  EXPECT_EQ(amounts(p["this_month_only"]), (std::vector<double>{150, 100, 100}));
  // The entry that a one-month save would replace is reported with its value and kind. No standing
  // change starts in July, so the other side stays null.
  EXPECT_EQ(p["existing"]["this_month_only"]["value"], 130.0);
  EXPECT_EQ(p["existing"]["this_month_only"]["kind"], "set");
  EXPECT_EQ(p["existing"]["onward"], nullptr);
}

// Previews the same change twice, first on a bill without changes and then with a standing amount
// from the month before, to show when a new usual amount would have no effect.
TEST_F(BillCommands, SeasonalPreviewIsBlockedByAnEarlierStandingSet) {
  const auto bill = add_bill({{"is_seasonal", 1}});
  auto plain =
      answer("preview_bill_change", {{"body", {{"bill_id", bill}, {"effective_month", "2026-07"}, {"amount", 150}}}});
  EXPECT_EQ(plain["usual"]["blocked"], false);
  EXPECT_EQ(plain["usual"]["governed_by"], nullptr);
  // The usual series takes the same calendar month in successive years, not successive months,
  // because a usual amount belongs to July of any year.
  EXPECT_EQ(months(plain["usual"]["after"]), (std::vector<std::string>{"2026-07-01", "2027-07-01", "2028-07-01"}));
  EXPECT_EQ(amounts(plain["usual"]["after"]), (std::vector<double>{150, 150, 150}));
  EXPECT_EQ(amounts(plain["usual"]["now"]), (std::vector<double>{100, 100, 100}));

  // A standing amount from June 2026 on covers July of that year and of the years after it, which
  // places it in front of any usual amount for July.
  auto set =
      answer("create_bill_schedule", {{"body", {{"amount", 120}, {"bill_id", bill}, {"effective_month", "2026-06"}}}});
  const auto before = snapshot();
  auto blocked =
      answer("preview_bill_change", {{"body", {{"bill_id", bill}, {"effective_month", "2026-07"}, {"amount", 150}}}});
  // The result stays at 120 in all three years although 150 was asked for. The blocked flag
  // reports this, and governed_by names the standing change that causes it, with its id, value and
  // first month.
  EXPECT_EQ(amounts(blocked["usual"]["after"]), (std::vector<double>{120, 120, 120}));
  EXPECT_EQ(blocked["usual"]["blocked"], true);
  EXPECT_EQ(blocked["usual"]["governed_by"],
            json({{"id", set["id"]}, {"kind", "set"}, {"value", 120.0}, {"effective_month", "2026-06-01"}}));
  EXPECT_EQ(snapshot(), before);
}

// Sets up one account for each way a payment can be worked out and reads the bill list once.
// computed_payment is the figure derived from the account's balance, and display_amount is what
// the list shows; the two may differ.
TEST_F(BillCommands, ListBillsShowsTheExpectedCardPayments) {
  // The accounts differ in type, payment type, balance sign and whether they are open. Account 3
  // is closed and has a balance with a third decimal, so it tests rounding and the closed case
  // together.
  add_rows("accounts", json::parse(R"([
      {"id": 2, "name": "Min card", "type": "credit_card", "current_balance": 1000, "interest_rate": 0.24,
       "cc_payment_type": "minimum", "loc_payment_type": null, "is_active": 1},
      {"id": 3, "name": "Full card", "type": "credit_card", "current_balance": 812.345, "interest_rate": null,
       "cc_payment_type": "full", "loc_payment_type": null, "is_active": 0},
      {"id": 4, "name": "Line", "type": "line_of_credit", "current_balance": 6000, "interest_rate": 0.09,
       "cc_payment_type": "full", "loc_payment_type": "interest_only", "is_active": 1},
      {"id": 5, "name": "Negative line", "type": "line_of_credit", "current_balance": -6000, "interest_rate": 0.09,
       "cc_payment_type": "full", "loc_payment_type": "interest_only", "is_active": 1},
      {"id": 6, "name": "Small card", "type": "credit_card", "current_balance": 10, "interest_rate": 0.2,
       "cc_payment_type": "minimum", "loc_payment_type": null, "is_active": 1},
      {"id": 7, "name": "Fixed card", "type": "credit_card", "current_balance": 500, "interest_rate": 0.2,
       "cc_payment_type": "fixed", "loc_payment_type": null, "is_active": 1}
    ])"));
  // The first six bills pay into accounts 2 to 7 and also name them as parent account. The last
  // two do not: one is plain rent, the other is inactive and must be missing from the list. The
  // default amounts 1 to 8 are all different, so a figure taken from the wrong bill stands out.
  add_rows("bills", json::parse(R"([
      {"label": "a min", "default_amount": 1, "start_month": "2026-01-01", "pay_to_account_id": 2, "parent_account_id": 2, "sort_order": 1,
       "is_active": 1, "sandbox_session_id": null},
      {"label": "b full", "default_amount": 2, "start_month": "2026-01-01", "pay_to_account_id": 3, "parent_account_id": 3, "sort_order": 2,
       "is_active": 1, "sandbox_session_id": null},
      {"label": "c line", "default_amount": 3, "start_month": "2026-01-01", "pay_to_account_id": 4, "parent_account_id": 4, "sort_order": 3,
       "is_active": 1, "sandbox_session_id": null},
      {"label": "d negative line", "default_amount": 4, "start_month": "2026-01-01", "pay_to_account_id": 5, "parent_account_id": 5,
       "sort_order": 4, "is_active": 1, "sandbox_session_id": null},
      {"label": "e small", "default_amount": 5, "start_month": "2026-01-01", "pay_to_account_id": 6, "parent_account_id": 6, "sort_order": 5,
       "is_active": 1, "sandbox_session_id": null},
      {"label": "f fixed", "default_amount": 6, "start_month": "2026-01-01", "pay_to_account_id": 7, "parent_account_id": 7, "sort_order": 6,
       "is_active": 1, "sandbox_session_id": null},
      {"label": "g rent", "default_amount": 7.5, "start_month": "2026-01-01", "pay_to_account_id": null,
       "sort_order": 7, "is_active": 1, "sandbox_session_id": null},
      {"label": "h inactive", "default_amount": 8, "start_month": "2026-01-01", "pay_to_account_id": 2,
       "sort_order": 8, "is_active": 0, "sandbox_session_id": null}
    ])"));
  auto bills = answer("list_bills", json::object());
  // Eight bills are stored and the inactive one is left out. The check is fatal because the loop
  // below uses the same index for the wanted rows, and a longer list would read past their end.
  ASSERT_EQ(bills.size(), 7u) << bills.dump();
  struct Want {
    const char* label;
    json computed;  // null: no computed payment
    double display;
  };
  // Interest is one month of the yearly rate. Account 2: 1000 * 0.24 / 12 = 20, and 25 more makes
  // 45. Account 4: 6000 * 0.09 / 12 = 45, and the negative line gives the same. Account 6: the 10
  // owed plus 0.17 interest is 10.17, below the 25-based figure. Account 3: 812.345 rounds to
  // 812.35, yet the list shows the bill's own 2.
  const Want want[] = {
      // A closed card is out of the forecast, which charges the bill's own amount.
      {"a min", 45.0, 45.0},     {"b full", 812.35, 2.0},   {"c line", 45.0, 45.0},   {"d negative line", 45.0, 45.0},
      {"e small", 10.17, 10.17}, {"f fixed", nullptr, 6.0}, {"g rent", nullptr, 7.5},
  };
  for (std::size_t i = 0; i < bills.size(); ++i) {
    const auto& row = bills[i];
    SCOPED_TRACE(want[i].label);
    // The label ties the row to the wanted one. Rows are matched by position, following the rising
    // sort_order given above.
    EXPECT_EQ(row["label"], want[i].label);
    // Without a computed payment the key is absent from the row altogether, not present with a
    // null. This is why contains is checked first and the value is read only when one is wanted.
    EXPECT_EQ(row.contains("computed_payment"), !want[i].computed.is_null());
    if (!want[i].computed.is_null()) {
      EXPECT_DOUBLE_EQ(row["computed_payment"].get<double>(), want[i].computed.get<double>());
    }
    EXPECT_DOUBLE_EQ(row["display_amount"].get<double>(), want[i].display);
  }
}

// Tries a closed account on the paying and on the receiving side, for live and sandbox bills, and
// then shows that a bill whose account was closed later can still be edited.
TEST_F(BillCommands, AClosedAccountNeitherPaysNorIsPaid) {
  // Old checking (4) and Old card (5) are closed; Card (6) is open.
  add_rows("accounts", json::parse(R"([
      {"id": 4, "name": "Old checking", "type": "checking", "current_balance": 0, "is_active": 0},
      {"id": 5, "name": "Old card", "type": "credit_card", "current_balance": 0, "is_active": 0},
      {"id": 6, "name": "Card", "type": "credit_card", "current_balance": 300, "is_active": 1}
    ])"));
  add_rows("sandbox_sessions", json::parse(R"({"id": 1, "label": "What if"})"));
  // A bill that belongs to sandbox session 1, needed as the target of update_sandbox_bill. The
  // session row is added before it because the bill refers to it.
  add_rows("bills", json::parse(R"(
      {"id": 50, "label": "Gym", "default_amount": 30, "start_month": "2026-07-01", "pay_from_account_id": 1,
       "sandbox_session_id": 1}
    )"));
  // Created while account 6 is still open. The last step of the test closes that account and edits
  // this bill.
  const std::int64_t bill = add_bill({{"pay_to_account_id", 6}});
  const json bill_body = {{"label", "Card payment"}, {"default_amount", 100}, {"start_month", "2026-07"}};
  const json sandbox_body = {{"label", "Gym"}, {"amount", 30}, {"start_month", "2026-07-01"}};
  // Takes the body by value, so the shared bill_body and sandbox_body stay as they are and can be
  // used again for the next case.
  auto with = [](json body, const json& extra) {
    body.update(extra);
    return body;
  };
  struct Case {
    const char* command;
    json args;
    std::string detail;
  };
  // Where a case names two accounts, one is open and the other closed, so the id in the message
  // shows which side was refused.
  const Case cases[] = {
      {"create_bill",
       {{"body", with(bill_body, {{"pay_from_account_id", 4}, {"pay_to_account_id", 6}})}},
       "create_bill: invalid: account 4 is closed"},
      {"create_bill",
       {{"body", with(bill_body, {{"pay_from_account_id", 1}, {"pay_to_account_id", 5}})}},
       "create_bill: invalid: account 5 is closed"},
      {"update_bill",
       {{"billId", bill}, {"body", {{"pay_from_account_id", 4}}}},
       "update_bill: invalid: account 4 is closed"},
      {"update_bill",
       {{"billId", bill}, {"body", {{"pay_to_account_id", 5}}}},
       "update_bill: invalid: account 5 is closed"},
      {"create_sandbox_bill",
       {{"sandboxId", 1}, {"body", with(sandbox_body, {{"pay_from_account_id", 4}})}},
       "create_sandbox_bill: invalid: account 4 is closed"},
      {"update_sandbox_bill",
       {{"sandboxId", 1}, {"billId", 50}, {"body", with(sandbox_body, {{"pay_from_account_id", 4}})}},
       "update_sandbox_bill: invalid: account 4 is closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // Taken anew for each case, so that a stored change is reported under the case that caused it.
    const auto before = snapshot();
    auto r = call(c.command, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)), json({{"code", "error"}, {"detail", c.detail}}));
    EXPECT_EQ(snapshot(), before);
  }

  // Open accounts are taken as before, and a bill of a since closed account
  // keeps its other fields editable.
  EXPECT_EQ(
      answer("create_bill",
             {{"body", with(bill_body, {{"pay_from_account_id", 1}, {"pay_to_account_id", 6}})}})["pay_to_account_id"],
      6);
  // Closes the card the bill pays into. The update after it names no account, so the stored
  // reference to a closed account must not stand in the way of a new label.
  set_rows("accounts", {{"is_active", 0}}, {{"id", 6}});
  EXPECT_EQ(answer("update_bill", {{"billId", bill}, {"body", {{"label", "Old card payment"}}}})["label"],
            "Old card payment");
}

// A payment worked out from the balance never reads the bill's own amount,
// so a new one is refused rather than answered and ignored.
TEST_F(BillCommands, ANewAmountOnAPaymentWorkedOutFromTheBalanceIsRefused) {
  // Accounts 2, 3 and 4 have a payment worked out from the balance. Accounts 5 and 7 use a fixed
  // payment and account 6 is closed, so bills into these three keep an amount of their own.
  add_rows("accounts", json::parse(R"([
      {"id": 2, "name": "Min card", "type": "credit_card", "current_balance": 1000, "interest_rate": 0.24,
       "cc_payment_type": "minimum"},
      {"id": 3, "name": "Full card", "type": "credit_card", "current_balance": 800, "cc_payment_type": "full"},
      {"id": 4, "name": "Line", "type": "line_of_credit", "current_balance": 6000, "interest_rate": 0.09,
       "loc_payment_type": "interest_only"},
      {"id": 5, "name": "Fixed card", "type": "credit_card", "current_balance": 500, "cc_payment_type": "fixed"},
      {"id": 6, "name": "Closed card", "type": "credit_card", "current_balance": 0, "cc_payment_type": "minimum",
       "is_active": 0},
      {"id": 7, "name": "Fixed line", "type": "line_of_credit", "current_balance": 900, "loc_payment_type": "fixed"}
    ])"));
  add_rows("bills", json::parse(R"([
      {"id": 20, "label": "Min card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 2, "parent_account_id": 2},
      {"id": 30, "label": "Full card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
      {"id": 40, "label": "Line payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 4, "parent_account_id": 4},
      {"id": 50, "label": "Fixed card payment", "default_amount": 150, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 5, "parent_account_id": 5},
      {"id": 60, "label": "Closed card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 6},
      {"id": 70, "label": "Fixed line payment", "default_amount": 80, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 7, "parent_account_id": 7},
      {"id": 80, "label": "Rent", "default_amount": 1200, "start_month": "2026-01-01", "pay_from_account_id": 1}
    ])"));
  // The two refusals differ in naming the card or the credit line, so the account's type has to be
  // known when the message is built.
  const std::string card =
      "update_bill: invalid: This payment is worked out from the card's balance. Change the "
      "card's payment instead.";
  const std::string line =
      "update_bill: invalid: This payment is worked out from the credit line's balance. Change "
      "the credit line's payment instead.";
  struct Case {
    std::int64_t bill;
    json body;
    std::string refusal;  // empty: accepted
  };
  // The cases run in this order on one database. Bill 80 is moved onto card 2 early on and is
  // still there when the last case sets it to 1250; it is accepted because it has no parent
  // account and so is not the card's own payment. For bills 20 and 40 a default_amount of 0 equals
  // the stored one, which makes it no new amount.
  const Case cases[] = {
      {20, {{"default_amount", 500}}, card},
      {30, {{"default_amount", 500}, {"label", "Pay it all"}}, card},
      {40, {{"default_amount", 500}}, line},
      // Moved onto such a card with a new amount: another payment into it,
      // which pays its own amount.
      {80, {{"default_amount", 500}, {"pay_to_account_id", 2}}, ""},
      // The whole form sent back with the stored amount: every other field updates.
      {20, {{"default_amount", 0}, {"label", "Visa"}, {"category", "Debt"}}, ""},
      {40, {{"default_amount", 0}, {"notes", "interest only"}}, ""},
      {20, {{"label", "Visa payment"}}, ""},
      // The bill's own amount is what these are charged.
      {50, {{"default_amount", 175}}, ""},
      {60, {{"default_amount", 40}}, ""},
      {70, {{"default_amount", 95}}, ""},
      {80, {{"default_amount", 1250}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bill) + " " + c.body.dump());
    // Taken inside the loop because accepted cases change the bills, so an earlier copy would no
    // longer match at the next refusal.
    const auto before = snapshot();
    auto r = call("update_bill", {{"billId", c.bill}, {"body", c.body}});
    if (!c.refusal.empty()) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)),
                json({{"code", "error"}, {"detail", c.refusal}}));
      // Matters most for bill 30, whose body also carries a new label: the refusal of the amount
      // must keep the label from being stored too.
      EXPECT_EQ(snapshot(), before);
      continue;
    }
    ASSERT_TRUE(r.ok) << r.json;
    const json record = json::parse(r.json);
    // Each field sent has to come back with the value sent, so an accepted amount that was
    // silently dropped would fail here.
    for (const auto& [key, value] : c.body.items()) EXPECT_EQ(record[key], value) << key;
  }
}

// The Bills list shows what the forecast charges a card or credit-line
// payment this month, whatever set it: the payoff plan, a statement, or the
// balance.
TEST_F(BillCommands, ListBillsShowsWhatTheForecastChargesThisMonth) {
  add_rows("accounts", json::parse(R"([
      {"id": 2, "name": "Min card", "type": "credit_card", "current_balance": 2000, "interest_rate": 0.18,
       "cc_payment_type": "minimum"},
      {"id": 3, "name": "Full card", "type": "credit_card", "current_balance": 900, "cc_payment_type": "full"},
      {"id": 4, "name": "Fixed card", "type": "credit_card", "current_balance": 60, "cc_payment_type": "fixed"}
    ])"));
  add_rows("bills", json::parse(R"([
      {"id": 20, "label": "Min card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 2, "parent_account_id": 2},
      {"id": 30, "label": "Full card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
      {"id": 40, "label": "Fixed card payment", "default_amount": 100, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 4, "parent_account_id": 4}
    ])"));
  // The plan names account 2 alone and has 500 a month to spend, so all of it goes to that card
  // and takes the place of the minimum.
  answer("strategy_apply", {{"body", {{"attack_order", {2}}, {"monthly_budget", 500}}}});
  // Makes 300 the June charge of the full-payment card, in place of its balance of 900.
  answer("set_statement_window", {{"accountId", 3}, {"body", {{"m1_amount", 300}}}});

  // The keys of a JSON object are kept sorted in this library and months are written as
  // YYYY-MM-DD, so the first entry is the earliest month, June 2026.
  const json month =
      answer("project", {{"req", {{"start_month", "2026-06"}, {"end_month", "2026-07"}}}})["months"].begin().value();
  // Reads the list afresh and keys its rows by bill id, so the checks do not depend on the list's
  // order. It is called again after the payment is ticked.
  auto listed = [&] {
    std::map<std::int64_t, json> out;
    for (const auto& row : answer("list_bills", json::object())) out[row["id"].get<std::int64_t>()] = row;
    return out;
  };
  auto bills = listed();
  struct Want {
    std::int64_t id;
    double charged;
    json computed;  // null: none
  };
  // Min card: the plan's 500 (its minimum from the balance is 25 + 30);
  // full card: the statement's 300 of 900; fixed card: 100 capped at the 60 owed.
  for (const Want& w : {Want{20, 500, 55.0}, Want{30, 300, 900.0}, Want{40, 60, nullptr}}) {
    SCOPED_TRACE(w.id);
    const std::string key = std::to_string(w.id);
    EXPECT_DOUBLE_EQ(month["bills_applied"][key].get<double>(), w.charged);
    EXPECT_DOUBLE_EQ(bills[w.id]["display_amount"].get<double>(), w.charged);
    EXPECT_EQ(bills[w.id].contains("computed_payment"), !w.computed.is_null());
    if (!w.computed.is_null()) {
      EXPECT_EQ(bills[w.id]["computed_payment"], w.computed);
    }
  }

  // A payment already ticked this month keeps showing its figure.
  answer("mark_complete", {{"eventType", "bill"}, {"eventId", 20}, {"month", "2026-06"}});
  // The payment is done, yet the row must still show the plan's 500 and not fall to 0 or move on
  // to a later month.
  EXPECT_DOUBLE_EQ(listed()[20]["display_amount"].get<double>(), 500);
}

// The list marks the bill the forecast takes for each account's payment, and
// no other: not a bill of the card's own that comes after the first, not an
// extra bill into it listed before its payment, not a bill into an account
// whose first own bill is switched off (the forecast then pays the next one
// its typed amount).
TEST_F(BillCommands, ListBillsMarksEachAccountsPaymentBill) {
  add_rows("accounts", json::parse(R"([
      {"id": 2, "name": "Visa", "type": "credit_card", "current_balance": 2000, "interest_rate": 0.18,
       "cc_payment_type": "minimum"},
      {"id": 3, "name": "Store", "type": "credit_card", "current_balance": 400, "cc_payment_type": "fixed"}
    ])"));
  // Bill 19 comes before the card's payment but has no parent account. Bills 20 and 21 both have
  // one, and the first of them is the payment. Bill 30 is the first own bill of the Store card but
  // is inactive.
  add_rows("bills", json::parse(R"([
      {"id": 19, "label": "Extra into Visa", "default_amount": 50, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 2},
      {"id": 20, "label": "Visa payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 2, "parent_account_id": 2},
      {"id": 21, "label": "Visa second own", "default_amount": 10, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 2, "parent_account_id": 2},
      {"id": 30, "label": "Store payment", "default_amount": 40, "start_month": "2026-01-01", "is_active": 0,
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
      {"id": 31, "label": "Store second own", "default_amount": 25, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
      {"id": 40, "label": "Rent", "default_amount": 900, "start_month": "2026-01-01", "pay_from_account_id": 1}
    ])"));
  std::map<std::int64_t, bool> marked;
  // The implicit conversion to bool throws unless is_payment_bill is a real JSON boolean, so a 0
  // or 1 would also fail the test.
  for (const auto& row : answer("list_bills", json::object())) marked[row["id"]] = row["is_payment_bill"];
  // Whole maps are compared, so an extra or missing bill fails as well. Bill 30 is absent because
  // the list leaves out inactive bills.
  EXPECT_EQ(marked, (std::map<std::int64_t, bool>{{19, false}, {20, true}, {21, false}, {31, false}, {40, false}}));
}

// Every bill of the list shows what the forecast charges it in the first
// month from now on in which it pays, with that month, whatever its schedule
// or amount rule; a bill the forecast charges only 0 shows 0 in the first
// month it is charged, and one the forecast does not charge ahead shows 0 and
// no month.
TEST_F(BillCommands, ListBillsShowsEachBillsNextChargeAndItsMonth) {
  add_rows("accounts", json::parse(R"([
      {"id": 3, "name": "Min card", "type": "credit_card", "current_balance": 2000, "interest_rate": 0.18,
       "cc_payment_type": "minimum"},
      {"id": 4, "name": "Full card", "type": "credit_card", "current_balance": 900, "cc_payment_type": "full"}
    ])"));
  // The start months are chosen around June 2026. Bill 106 runs in quarters from February, so May
  // is past and August is next. Bill 107 is yearly from March 2025, so its next month is March
  // 2027. Bill 105 falls on 5 and 19 June, two payments of 60, which makes 120.
  add_rows("bills", json::parse(R"([
      {"id": 101, "label": "Power", "default_amount": 100, "start_month": "2026-01-01", "pay_from_account_id": 1},
      {"id": 102, "label": "Rent", "default_amount": 1850, "start_month": "2025-01-01", "pay_from_account_id": 1},
      {"id": 103, "label": "Insurance", "default_amount": 1416.6, "start_month": "2023-01-01",
       "pay_from_account_id": 1, "escalation_rate": 0.04, "raise_month": 1},
      {"id": 104, "label": "Gym", "default_amount": 40, "start_month": "2026-07-01", "pay_from_account_id": 1},
      {"id": 105, "label": "Cleaner", "default_amount": 60, "start_month": "2026-01-01", "pay_from_account_id": 1,
       "frequency": "every_2_weeks", "pay_anchor_date": "2026-06-05"},
      {"id": 106, "label": "Water", "default_amount": 90, "start_month": "2026-02-01", "pay_from_account_id": 1,
       "frequency": "quarterly"},
      {"id": 107, "label": "Tax", "default_amount": 500, "start_month": "2025-03-01", "pay_from_account_id": 1,
       "frequency": "annual"},
      {"id": 108, "label": "Heating", "default_amount": 0, "start_month": "2026-01-01", "pay_from_account_id": 1,
       "is_seasonal": 1},
      {"id": 109, "label": "Old phone", "default_amount": 70, "start_month": "2025-01-01", "pay_from_account_id": 1},
      {"id": 110, "label": "Placeholder", "default_amount": 0, "start_month": "2026-08-01", "pay_from_account_id": 1},
      {"id": 111, "label": "Min card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
      {"id": 112, "label": "Full card payment", "default_amount": 0, "start_month": "2026-07-01",
       "pay_from_account_id": 1, "pay_to_account_id": 4, "parent_account_id": 4}
    ])"));
  // Bill 102 pays 2000 from May 2026 on, in place of its own 1850. Bill 109 ended in March 2026,
  // so nothing lies ahead of it.
  add_rows("amount_changes", json::parse(R"([
      {"item_type": "bill", "item_id": 102, "effective_month": "2026-05-01", "kind": "set", "value": 2000},
      {"item_type": "bill", "item_id": 109, "effective_month": "2026-03-01", "kind": "ends"}
    ])"));
  // Bill 108 has an amount of 0 of its own, so November, the first month with a usual amount, is
  // its next real charge.
  add_rows("monthly_overrides", json::parse(R"([
      {"bill_id": 108, "month_number": 11, "amount": 150},
      {"bill_id": 108, "month_number": 12, "amount": 180}
    ])"));

  struct Want {
    std::int64_t id;
    double amount;
    json month;  // null: no charge ahead
  };
  // Bill 103 starts at 1416.60 in January 2023 and rises by 4% each January: after three raises,
  // 1416.60 * 1.04 * 1.04 * 1.04 = 1593.48. Bill 111 pays 25 plus a month's interest of 2000 *
  // 0.18 / 12 = 30, so 55. Bill 109 has no month at all, while bill 110 has a month with a charge
  // of 0.
  const Want want[] = {
      {101, 100, "2026-06-01"}, {102, 2000, "2026-06-01"}, {103, 1593.48, "2026-06-01"}, {104, 40, "2026-07-01"},
      {105, 120, "2026-06-01"}, {106, 90, "2026-08-01"},   {107, 500, "2027-03-01"},     {108, 150, "2026-11-01"},
      {109, 0, nullptr},        {110, 0, "2026-08-01"},    {111, 55, "2026-06-01"},      {112, 900, "2026-07-01"},
  };
  // The range must reach March 2027, the latest month expected above. It spans 13 months, June
  // 2026 to June 2027.
  const json months = answer("project", {{"req", {{"start_month", "2026-06"}, {"end_month", "2027-06"}}}})["months"];
  auto listed = [&] {
    std::map<std::int64_t, json> out;
    for (const auto& row : answer("list_bills", json::object())) out[row["id"].get<std::int64_t>()] = row;
    return out;
  };
  auto bills = listed();
  for (const Want& w : want) {
    SCOPED_TRACE(w.id);
    const json& row = bills[w.id];
    EXPECT_EQ(row["display_amount"], w.amount);
    EXPECT_EQ(row["display_month"], w.month);
    // The forecast agrees: nothing before the month shown, that amount in it.
    const std::string key = std::to_string(w.id);
    // Months come in calendar order because the keys are sorted text. The loop stops at the month
    // shown, so later months are not checked. For a bill with no month it never stops early, and
    // all 13 months must charge nothing.
    for (const auto& [month, m] : months.items()) {
      if (!w.month.is_null() && month == w.month) {
        // The key itself must be there. Bill 110 is charged 0 in August, and a missing key would
        // otherwise pass for the same thing.
        EXPECT_TRUE(m["bills_applied"].contains(key));
        EXPECT_EQ(m["bills_applied"][key], w.amount);
        break;
      }
      // A bill may be missing from a month or be listed with 0; both count as no charge before the
      // month shown.
      EXPECT_EQ(m["bills_applied"].value(key, 0.0), 0.0) << month;
    }
  }

  // A bill already ticked this month keeps showing this month's figure.
  answer("mark_complete", {{"eventType", "bill"}, {"eventId", 101}, {"month", "2026-06"}});
  // The list is read again, since the copy from before the tick would pass whatever the command
  // did. The month must stay June and not move on to July.
  bills = listed();
  EXPECT_EQ(bills[101]["display_amount"], 100.0);
  EXPECT_EQ(bills[101]["display_month"], "2026-06-01");
}

// A loan start date the plan cannot read stops every forecast; the bill's
// date can be cleared or corrected, and an absent key keeps it.
TEST_F(BillCommands, ABadLoanStartDateCanBeClearedOrCorrected) {
  // Written straight into the table, so the unreadable date gets in without passing through a
  // command that would check it.
  add_rows("bills", json::parse(R"(
      {"id": 20, "label": "Car loan", "default_amount": 300, "start_month": "2026-01-01", "pay_from_account_id": 1,
       "loan_is_amortized": 1, "loan_origination_date": "07/2024"}
    )"));
  const json project_args = {{"req", {{"start_month", "2026-06"}, {"end_month", "2026-07"}}}};
  // Establishes the starting point: both commands must fail before any update. Otherwise the later
  // successes would prove nothing.
  ASSERT_FALSE(call("project", project_args).ok);
  ASSERT_FALSE(call("this_month", json::object()).ok);

  struct Step {
    json body;
    json stored;
  };
  // The steps build on one another, and stored is the date expected after each one. The first
  // changes only the label and keeps the bad text, the next clears the date, the third sets a good
  // one, the fourth leaves it alone and the last clears it again.
  const Step steps[] = {
      {{{"label", "Car"}}, "07/2024"},
      {{{"loan_origination_date", nullptr}}, nullptr},
      {{{"loan_origination_date", "2024-07-01"}}, "2024-07-01"},
      {{{"notes", "refinanced"}}, "2024-07-01"},
      {{{"loan_origination_date", nullptr}, {"label", "Car loan"}}, nullptr},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.body.dump());
    // The date is checked in the command's answer and again in the table, so an answer that does
    // not match what was stored would be noticed.
    EXPECT_EQ(answer("update_bill", {{"billId", 20}, {"body", step.body}})["loan_origination_date"], step.stored);
    EXPECT_EQ(stored_rows("bills", {"loan_origination_date"})[0]["loan_origination_date"], step.stored);
    // The forecast must fail for as long as the bad text is stored, which is after the first step,
    // and work in the other four, with a valid date as well as with none.
    EXPECT_EQ(call("project", project_args).ok, !step.stored.is_string() || step.stored != "07/2024");
  }
  EXPECT_TRUE(call("this_month", json::object()).ok);
}

// A change of a bill's amount is made from the current month on: the preview
// and each of its saves (one month, from a month on, a seasonal bill's usual
// amount) refuse a past month alike, and store nothing; the current month is
// taken by all of them.
TEST_F(BillCommands, APastMonthIsRefusedByThePreviewAndEachOfItsSaves) {
  // The bill has to be seasonal, as set_bill_usual_amount refuses any other bill for that reason
  // before the month could be tested.
  const auto bill = add_bill({{"label", "Heating"}, {"is_seasonal", 1}});
  // One body fits all four commands, since each takes a bill, a month and an amount. That allows
  // the same request to be sent to each of them in turn.
  const std::vector<std::string> doors = {"preview_bill_change", "set_month_override", "create_bill_schedule",
                                          "set_bill_usual_amount"};
  std::vector<testing_support::Refusal> refusals;
  for (const auto& door : doors) {
    // May 2026 is the month just before the current one, the nearest month that must be refused.
    // The text is the same for all four apart from the command's name in front.
    refusals.push_back({door,
                        {{"body", {{"bill_id", bill}, {"effective_month", "2026-05"}, {"amount", 120}}}},
                        door + ": invalid: past months can't be changed"});
  }
  expect_refusals(refusals);
  // June is the other side of the boundary. The saves run one after another on the same bill, so
  // each must also accept a month that already has the changes made before it.
  for (const auto& door : doors) {
    EXPECT_TRUE(call(door, {{"body", {{"bill_id", bill}, {"effective_month", "2026-06"}, {"amount", 120}}}}).ok)
        << door;
  }
}

// Every day a bill keeps is read by the one day reader: blanks around it go,
// a one-digit month or day is written whole, and a text that is no day
// (blanks included) is refused in the same words at the create and the
// update, live and what-if, storing nothing.
TEST_F(BillCommands, EveryDayFieldOfABillIsReadByTheOneDayReader) {
  const auto session = answer("create_sandbox", {{"body", {{"label", "Maybe"}}}})["id"].get<std::int64_t>();
  // The two fields arrive in different untidy forms, one with blanks around it and one-digit
  // parts, the other with one-digit parts only. Both must be stored as 2027-01-08.
  const json made = answer("create_bill", {{"body",
                                            {{"label", "Car loan"},
                                             {"default_amount", 300},
                                             {"start_month", "2026-07"},
                                             {"frequency", "every_2_weeks"},
                                             {"pay_anchor_date", " 2027-1-8 "},
                                             {"loan_is_amortized", 1},
                                             {"loan_origination_date", "2027-1-8"}}}});
  EXPECT_EQ(made["pay_anchor_date"], "2027-01-08");
  EXPECT_EQ(made["loan_origination_date"], "2027-01-08");
  const auto bill = made["id"].get<std::int64_t>();
  // The update must tidy its input as the create does; the blank is in front this time, and on the
  // other field.
  const json changed =
      answer("update_bill",
             {{"billId", bill}, {"body", {{"pay_anchor_date", "2027-2-5"}, {"loan_origination_date", " 2027-02-05"}}}});
  EXPECT_EQ(changed["pay_anchor_date"], "2027-02-05");
  EXPECT_EQ(changed["loan_origination_date"], "2027-02-05");
  // The sandbox command calls its amount by another key, but its day field goes through the same
  // rewriting.
  const json what_if = answer("create_sandbox_bill", {{"sandboxId", session},
                                                      {"body",
                                                       {{"label", "Gym"},
                                                        {"amount", 40},
                                                        {"start_month", "2026-07"},
                                                        {"frequency", "every_2_weeks"},
                                                        {"pay_anchor_date", "2027-1-8"}}}});
  EXPECT_EQ(what_if["pay_anchor_date"], "2027-01-08");

  std::vector<testing_support::Refusal> refusals;
  // The loop variable is a std::string and not a bare literal so that the message can be joined to
  // it with +.
  for (const std::string key : {"pay_anchor_date", "loan_origination_date"}) {
    // An empty text and blanks are refused and do not count as clearing the field; null does that.
    // 2027-02-30 has the right form but is no day of the calendar. Four texts, two fields and two
    // commands make 16 refusals.
    for (const json& text : {json(""), json("  "), json("2027-02-30"), json("8 Jan 2027")}) {
      refusals.push_back(
          {"update_bill", {{"billId", bill}, {"body", {{key, text}}}}, key + " must be a date (YYYY-MM-DD)"});
      // A body that is valid as it stands. One field is then replaced or added, so the refusal can
      // only come from that day.
      json body = {{"label", "x"},
                   {"default_amount", 1},
                   {"start_month", "2026-07"},
                   {"frequency", "every_2_weeks"},
                   {"pay_anchor_date", "2027-01-08"}};
      body[key] = text;
      refusals.push_back({"create_bill", {{"body", body}}, key + " must be a date (YYYY-MM-DD)"});
    }
  }
  expect_refusals(refusals);
}

}  // namespace
}  // namespace app
