/*
 * Runs the card commands by name against a small seeded plan and checks both the answer and the
 * rows left in the database. Each test starts from the same accounts and payment bills, adds the
 * rows its case needs, then sends JSON arguments and reads the tables back. The expected months
 * count from a current month of June 2026, except where a test moves the day itself. Steps within
 * a test build on one another, since the rows written by one command are the starting point of the
 * next. The refusals expected here fix the wording, the code and, in places, the order of the
 * checks.
 */
#include <gtest/gtest.h>

#include "app/command_test_fixture.h"
#include "app/commands/plan_tables.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::bill_changes;
using testing_support::CommandTest;
using testing_support::plan_table_rows;

// Holds the shared plan: one checking account that pays, three credit cards and a line of credit.
// Tests refer to these rows by id, so changing a seeded value can shift the expected result of
// several tests.
class CardCommands : public CommandTest {
 protected:
  // The base set-up runs first because the rows below go in through helpers this class inherits
  // from it.
  void SetUp() override {
    CommandTest::SetUp();
    // Each account stands for one case. Visa (3) is on autopay, pays in full and has a payment
    // bill; Bare (6) is the same without a bill. Amex (5) pays its minimum and has autopay off.
    // Checking (1) and the HELOC (4) also carry "full" in cc_payment_type, so a refusal for them
    // must come from the account type and not from that field.
    add_rows("accounts", json::parse(R"([
        {"id": 1, "name": "Checking", "type": "checking", "current_balance": 5000, "cc_payment_type": "full",
         "cc_is_autopay": 0, "cc_payment_account_id": null},
        {"id": 3, "name": "Visa", "type": "credit_card", "current_balance": 400, "cc_payment_type": "full",
         "cc_is_autopay": 1, "cc_payment_account_id": 1},
        {"id": 4, "name": "HELOC", "type": "line_of_credit", "current_balance": 0, "cc_payment_type": "full",
         "cc_is_autopay": 1, "cc_payment_account_id": 1},
        {"id": 5, "name": "Amex", "type": "credit_card", "current_balance": 0, "cc_payment_type": "minimum",
         "cc_is_autopay": 0, "cc_payment_account_id": null},
        {"id": 6, "name": "Bare", "type": "credit_card", "current_balance": 0, "cc_payment_type": "full",
         "cc_is_autopay": 1, "cc_payment_account_id": 1}
      ])"));
    // Both bills name their card twice, as the account paid and as parent_account_id. The parent
    // is what tells a card's payment bill from other payments to it, such as bill 21 in a later
    // test, which has none.
    add_rows("bills", json::parse(R"([
        {"id": 10, "label": "Visa payment", "default_amount": 0, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
        {"id": 50, "label": "Amex payment", "default_amount": 60, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 5, "parent_account_id": 5}
      ])"));
  }
  // Returns the amount changes stored for one bill, sorted by month and then with a standing row
  // (one_month 0) ahead of a one-month row. The comparisons below are against whole arrays, and
  // some take back(), so they depend on this order.
  json changes(std::int64_t bill) {
    return stored_rows("amount_changes", {"effective_month", "kind", "value", "one_month", "source"},
                       {{"item_id", bill}}, {"effective_month", "one_month"});
  }
};

TEST_F(CardCommands, RefusalsNameTheirCauseAndChangeNothing) {
  // Card 7 is a credit card with autopay off. Card 8 already has a fixed mode and an amount, so
  // only its being closed can refuse a new mode.
  add_rows("accounts", json::parse(R"([{"id": 7, "name": "Off", "type": "credit_card", "cc_is_autopay": 0},
      {"id": 8, "name": "Closed", "type": "credit_card", "is_active": 0, "cc_payment_type": "fixed",
       "cc_fixed_amount": 90}])"));
  // Gives bill 50 one change before the current month and two after it. Only July and September
  // lie ahead, which is why the confirmation case at the end of the table counts 2 and not 3; the
  // May amount is past and does not count.
  add_rows("amount_changes",
           bill_changes(
               {{50, "2026-07-01", "set", 80, 1}, {50, "2026-09-01", "percent", 3}, {50, "2026-05-01", "set", 70}}));
  // One refused call. The code is "error" unless a row says otherwise, and only the confirmation
  // case does, because a caller must be able to tell a question from a plain refusal.
  struct Case {
    const char* command;
    json args;
    std::string detail;
    std::string code = "error";
  };
  // Some rows break two rules at once to fix which is reported first. Account 99 does not exist,
  // yet with m2_amount -1 the answer is about the amount, so amounts are checked before the
  // account is looked up. A negative m1_amount is refused even with paid_this_month set, where the
  // amount would not be used. Faults in the body's shape, such as "yes" for a true or false field,
  // are answered by the body reader before the card is touched, and so carry no "invalid" prefix.
  const Case cases[] = {
      {"ccpif_setup", {{"accountId", 99}, {"body", json::object()}}, "ccpif_setup: invalid: account 99 not found"},
      {"ccpif_setup",
       {{"accountId", 4}, {"body", json::object()}},
       "ccpif_setup: invalid: Account is not a credit card"},
      {"ccpif_setup",
       {{"accountId", 7}, {"body", json::object()}},
       "ccpif_setup: invalid: autopay is not on for this card"},
      {"ccpif_setup",
       {{"accountId", 5}, {"body", json::object()}},
       "ccpif_setup: invalid: autopay is not on for this card"},
      {"toggle_bill_lock", {{"billId", 99}}, "toggle_bill_lock: invalid: bill 99 not found"},
      {"set_statement_window",
       {{"accountId", 99}, {"body", {{"m2_amount", -1}}}},
       "set_statement_window: invalid: statement amounts cannot be negative"},
      {"set_statement_window",
       {{"accountId", 3}, {"body", {{"paid_this_month", true}, {"m1_amount", -1}}}},
       "set_statement_window: invalid: statement amounts cannot be negative"},
      {"set_statement_window",
       {{"accountId", 99}, {"body", json::object()}},
       "set_statement_window: invalid: account 99 not found"},
      {"set_statement_window",
       {{"accountId", 5}, {"body", json::object()}},
       "set_statement_window: invalid: statement settlement applies only to pay-in-full credit cards"},
      {"set_statement_window",
       {{"accountId", 4}, {"body", json::object()}},
       "set_statement_window: invalid: statement settlement applies only to pay-in-full credit cards"},
      {"set_statement_window",
       {{"accountId", 1}, {"body", json::object()}},
       "set_statement_window: invalid: statement settlement applies only to pay-in-full credit cards"},
      {"set_statement_window",
       {{"accountId", 6}, {"body", json::object()}},
       "set_statement_window: invalid: account 6 has no payment bill"},
      {"cc_set_mode", {{"accountId", 3}, {"body", "full"}}, "body must be an object"},
      {"cc_set_mode", {{"accountId", 3}, {"body", {{"mode", 1}}}}, "mode must be text"},
      {"cc_set_mode",
       {{"accountId", 5}, {"body", {{"mode", "fixed"}, {"confirm_wipe_schedule", "yes"}}}},
       "confirm_wipe_schedule must be true or false"},
      {"cc_set_mode", {{"accountId", 99}, {"body", {{"mode", "full"}}}}, "cc_set_mode: invalid: account 99 not found"},
      {"cc_set_mode",
       {{"accountId", 1}, {"body", {{"mode", "full"}}}},
       "cc_set_mode: invalid: account 1 is not a revolving account (type: checking)"},
      {"cc_set_mode",
       {{"accountId", 3}, {"body", {{"mode", "interest_only"}}}},
       "cc_set_mode: invalid: mode 'interest_only' is not valid for a credit_card"},
      {"cc_set_mode",
       {{"accountId", 4}, {"body", {{"mode", "full"}}}},
       "cc_set_mode: invalid: mode 'full' is not valid for a line_of_credit"},
      {"cc_set_mode",
       {{"accountId", 3}, {"body", {{"mode", "Full"}}}},
       "cc_set_mode: invalid: mode 'Full' is not valid for a credit_card"},
      // A closed card is out of the forecast: no mode to plan.
      {"cc_set_mode", {{"accountId", 8}, {"body", {{"mode", "minimum"}}}}, "cc_set_mode: invalid: account 8 is closed"},
      // A fixed payment of nothing would let the debt grow every month.
      {"cc_set_mode", {{"accountId", 5}, {"body", {{"mode", "fixed"}}}}, "fixed_amount required"},
      {"cc_set_mode",
       {{"accountId", 5}, {"body", {{"mode", "fixed"}, {"fixed_amount", 0}}}},
       "cc_set_mode: invalid: fixed_amount must be above 0"},
      {"cc_set_mode",
       {{"accountId", 4}, {"body", {{"mode", "fixed"}, {"fixed_amount", -5}}}},
       "cc_set_mode: invalid: amount must be non-negative"},
      // The amount follows one rule whatever the mode, and only "fixed" takes one.
      {"cc_set_mode",
       {{"accountId", 4}, {"body", {{"mode", "minimum"}, {"fixed_amount", -5}}}},
       "cc_set_mode: invalid: amount must be non-negative"},
      {"cc_set_mode",
       {{"accountId", 4}, {"body", {{"mode", "minimum"}, {"fixed_amount", 80}}}},
       "cc_set_mode: invalid: fixed_amount is taken only with mode 'fixed'; mode 'minimum' pays no set amount"},
      // The scheduled "percent" change counts as much as the set amount.
      {"cc_set_mode",
       {{"accountId", 5}, {"body", {{"mode", "full"}, {"confirm_wipe_schedule", 0}}}},
       "cc_set_mode: invalid: confirm_required: 2 scheduled payment change(s) will be removed by this mode switch",
       "confirm_required"},
  };
  for (const auto& c : cases) {
    // Adds the command and its arguments to a failure message; without it every failing row would
    // point at the same line.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    expect_refused(c.command, c.args, {{"code", c.code}, {"detail", c.detail}});
  }
}

TEST_F(CardCommands, AFixedModeWithoutAnAmountPaysTheAmountTheCardKeeps) {
  // Amex pays its minimum; its bill's own amount of 60 is not what it pays.
  set_rows("accounts", {{"cc_fixed_amount", 120}}, {{"id", 5}});
  // No fixed_amount is sent, so the command falls back on the 120 kept on the account. The same
  // request for a card that keeps no amount is refused with "fixed_amount required", as the
  // refusal table shows.
  auto rec = answer("cc_set_mode", {{"accountId", 5}, {"body", {{"mode", "fixed"}, {"confirm_wipe_schedule", true}}}});
  EXPECT_EQ(rec["cc_payment_type"], "fixed");
  EXPECT_EQ(rec["cc_fixed_amount"], 120.0);
  // The mode switch also rewrites the payment bill's own amount, here from 60 to 120, so that the
  // account and its bill agree.
  EXPECT_EQ(stored_rows("bills", {"default_amount"}, {{"id", 50}}), json::parse(R"([{"default_amount": 120.0}])"));
}

// The setup asks for the account that pays the card as the forecast finds
// it: the payment bill's payer, else the card's own; only when neither names
// one is the user asked to choose it.
TEST_F(CardCommands, CcpifSetupFindsThePayerAsTheForecastDoes) {
  const std::string choose = "ccpif_setup: invalid: choose the account that pays this card first";
  // The plan is SQL run before the call to take away one or both payers; refused tells whether the
  // setup must then ask the user to choose one.
  struct Case {
    const char* plan;
    std::int64_t card;
    bool refused;
  };
  // An existing payment bill decides alone: in the second row the card still names account 1, but
  // the bill's empty payer is not filled from it and the call is refused. The card's own field
  // counts only when there is no bill, as for card 6.
  const Case cases[] = {
      // The payment bill pays from account 1; the card names none.
      {"UPDATE accounts SET cc_payment_account_id = NULL WHERE id = 3", 3, false},
      // The card names account 1; its payment bill, which the forecast
      // charges, names none.
      {"UPDATE bills SET pay_from_account_id = NULL WHERE id = 10", 3, true},
      {"UPDATE accounts SET cc_payment_account_id = NULL WHERE id = 3; UPDATE bills SET pay_from_account_id = NULL "
       "WHERE id = 10",
       3, true},
      // No payment bill: the card's own field tells.
      {"UPDATE accounts SET cc_payment_account_id = NULL WHERE id = 6", 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    run_script(c.plan);
    const json args = {{"accountId", c.card}, {"body", json::object()}};
    if (c.refused) {
      expect_refused("ccpif_setup", args, {{"code", "error"}, {"detail", choose}});
    } else {
      // The accepted case keeps bill 10 and makes no second one; json({10}) is the array [10].
      EXPECT_EQ(answer("ccpif_setup", args)["bill_ids"], json({10}));
    }
    // Puts back every payer the rows above can clear, on both cards and on bill 10. Without this
    // the first row's change would carry over into the next and the rows would no longer test one
    // cause each.
    run_script(
        "UPDATE accounts SET cc_payment_account_id = 1 WHERE id IN (3, 6); UPDATE bills SET pay_from_account_id = 1 "
        "WHERE id = 10");
  }
}

TEST_F(CardCommands, CcpifSetupKeepsTheCardsPaymentBillAndIgnoresOtherPaymentsToIt) {
  // Bill 20 also pays Visa, but is marked as generated with the card as its source. That mark is
  // what lets the setup remove it while bill 10 stays.
  add_rows("bills", json::parse(R"(
      {"id": 20, "label": "Generated", "default_amount": 0, "start_month": "2026-01-01", "pay_from_account_id": 1,
       "pay_to_account_id": 3, "is_auto_generated": 1, "auto_source_account_id": 3}
    )"));
  // Bill 21 pays card 6 without naming it as parent, so it must neither be taken for the payment
  // bill nor be removed.
  add_rows("bills", json::parse(R"(
      {"id": 21, "label": "Extra one-off", "default_amount": 300, "start_month": "2026-08-01",
       "pay_from_account_id": 1, "pay_to_account_id": 6}
    )"));
  // The body takes no field: one sent is refused before anything is made.
  expect_refused("ccpif_setup", {{"accountId", 3}, {"body", {{"any", 1}}}},
                 {{"code", "error"}, {"detail", "ccpif_setup: unknown field: any"}});
  // The answer says what was written: the payment bill was there, the
  // generated one went.
  EXPECT_EQ(answer("ccpif_setup", {{"accountId", 3}, {"body", json::object()}}),
            json({{"bill_ids", {10}},
                  {"message",
                   "Kept the card's payment bill \"Visa payment\", which was already there; removed 1 bill made "
                   "for the card automatically"}}));
  EXPECT_EQ(count_rows("bills", {{"id", 20}}), 0) << "the generated bill goes";

  // Card 6 is paid only by a one-off extra payment, which is not its payment
  // bill: it gets a payment bill of its own.
  auto made = answer("ccpif_setup", {{"accountId", 6}, {"body", json::object()}});
  // The new bill's id is given by the database, so it is read from the answer and used to find the
  // row.
  const auto id = made["bill_ids"][0].get<std::int64_t>();
  EXPECT_NE(id, 21);
  EXPECT_EQ(made["message"], "Made the card's payment bill \"Bare payment\"");
  // The new bill takes its label from the card's name, its payer from the card's own field and its
  // start from the current month. Its amount is 0, like that of the seeded bill of the other
  // pay-in-full card.
  EXPECT_EQ(stored_rows("bills", {"label", "default_amount", "pay_from_account_id", "parent_account_id", "start_month"},
                        {{"id", id}}),
            json::parse(R"([{"label": "Bare payment", "default_amount": 0.0, "pay_from_account_id": 1,
                             "parent_account_id": 6, "start_month": "2026-06-01"}])"));
  // The file is copied after the bill is made, so the comparison below covers the second setup
  // alone. Comparing bytes catches any write, including one that would store the same values
  // again.
  const std::string before = file_bytes();
  EXPECT_EQ(answer("ccpif_setup", {{"accountId", 6}, {"body", json::object()}}),
            json({{"bill_ids", {id}},
                  {"message", "Kept the card's payment bill \"Bare payment\", which was already there"}}));
  EXPECT_TRUE(file_bytes() == before) << "a setup with nothing to do wrote";
}

// The setup's whole work is that the card gets paid: a payment bill switched
// off is switched on, and the answer says so.
TEST_F(CardCommands, CcpifSetupSwitchesOnAPaymentBillThatIsOff) {
  // Bill 10 is still the card's payment bill while it is off; the setup has to find it and not
  // make another beside it.
  set_rows("bills", {{"is_active", 0}}, {{"id", 10}});
  EXPECT_EQ(answer("ccpif_setup", {{"accountId", 3}, {"body", json::object()}}),
            json({{"bill_ids", {10}}, {"message", "Switched on the card's payment bill \"Visa payment\""}}));
  EXPECT_EQ(stored_rows("bills", {"is_active"}, {{"id", 10}}), json::parse(R"([{"is_active": 1}])"));
  // "Switched on" is said only by the call that did it. A repeat finds the bill active and reports
  // it as kept.
  EXPECT_EQ(answer("ccpif_setup", {{"accountId", 3}, {"body", json::object()}})["message"],
            "Kept the card's payment bill \"Visa payment\", which was already there");
}

// The lock is flipped as zero or not zero, not by matching 1. A stored 2 counts as locked and
// becomes false, then true on the next call. Bill 10 is seeded without a lock value and counts as
// unlocked, so its first toggle locks it.
TEST_F(CardCommands, ToggleBillLockFlipsAnyStoredValue) {
  set_rows("bills", {{"is_locked", 2}}, {{"id", 50}});
  EXPECT_EQ(answer("toggle_bill_lock", {{"billId", 50}}), json({{"bill_id", 50}, {"is_locked", false}}));
  EXPECT_EQ(answer("toggle_bill_lock", {{"billId", 50}}), json({{"bill_id", 50}, {"is_locked", true}}));
  EXPECT_EQ(answer("toggle_bill_lock", {{"billId", 10}}), json({{"bill_id", 10}, {"is_locked", true}}));
  EXPECT_EQ(answer("toggle_bill_lock", {{"billId", 10}}), json({{"bill_id", 10}, {"is_locked", false}}));
}

TEST_F(CardCommands, StatementWindowInDecemberRunsIntoTheNextYear) {
  // The day must be moved before the first command, since the window's two months are taken from
  // it: m1 is the current month, December 2026, and m2 the one after, January 2027.
  host_->set_today(engine::make_date(2026, 12, 10));
  add_rows("amount_changes", bill_changes({{10, "2026-03-01", "set", 90}}));
  // Only two entries come back. The user's standing 90 from March takes over again in February by
  // itself, because both window rows hold for one month only, so no row is needed to end the
  // window.
  auto a = answer("set_statement_window", {{"accountId", 3}, {"body", {{"m1_amount", 300}, {"m2_amount", 250}}}});
  EXPECT_EQ(a, json::parse(R"({"account_id": 3, "bill_id": 10, "completed": false, "entries": [
      {"month": "2026-12-01", "amount": 300.0}, {"month": "2027-01-01", "amount": 250.0}]})"));
  EXPECT_EQ(changes(10), json::parse(R"([
      {"effective_month": "2026-03-01", "kind": "set", "value": 90.0, "one_month": 0, "source": "user"},
      {"effective_month": "2026-12-01", "kind": "set", "value": 300.0, "one_month": 1, "source": "statement"},
      {"effective_month": "2027-01-01", "kind": "set", "value": 250.0, "one_month": 1, "source": "statement"}])"));
  EXPECT_EQ(answer("get_statement_window", {{"accountId", 3}}),
            json::parse(R"({"bill_id": 10, "m1_amount": 300.0, "m2_amount": 250.0, "paid_this_month": false})"));

  // Paid this month: m1 is ignored, the mark is kept once.
  for (int i = 0; i < 2; ++i) {
    // Sent twice to show that repeating it adds nothing. Each call replaces the window as a whole:
    // m2_amount is left out here, so January's 250 goes too.
    a = answer("set_statement_window", {{"accountId", 3}, {"body", {{"paid_this_month", true}, {"m1_amount", 300}}}});
    EXPECT_EQ(a["entries"], json::array());
  }
  // The mark is a completion row for the current month, and two calls leave one such row.
  EXPECT_EQ(stored_rows("event_completions", {"month"}), json::parse(R"([{"month": "2026-12-01"}])"));
  // Both amounts read back as null, since the 300 sent along with the mark was not stored.
  EXPECT_EQ(answer("get_statement_window", {{"accountId", 3}}),
            json::parse(R"({"bill_id": 10, "m1_amount": null, "m2_amount": null, "paid_this_month": true})"));
  expect_refused("get_statement_window", {{"accountId", 99}},
                 json{{"code", "error"}, {"detail", "get_statement_window: invalid: account 99 not found"}});
}

TEST_F(CardCommands, StatementWindowNeverOverwritesAStandingAmountOfTheUsers) {
  // The user's own standing amounts from this month and from the month after
  // next: the window's resumes must not replace them.
  add_rows("amount_changes", bill_changes({{10, "2026-06-01", "set", 120}, {10, "2026-08-01", "set", 140}}));
  // An empty body clears the window. There is none yet, and the user's rows in the same months
  // must come through untouched.
  auto cleared = answer("set_statement_window", {{"accountId", 3}, {"body", json::object()}});
  EXPECT_EQ(cleared["entries"], json::array());
  // With only m2_amount, June gets no window row and keeps the user's 120. July gets 250 for one
  // month, and August already has the user's 140, so nothing has to be written to end the window.
  auto a = answer("set_statement_window", {{"accountId", 3}, {"body", {{"m2_amount", 250}}}});
  EXPECT_EQ(a["entries"], json::parse(R"([{"month": "2026-07-01", "amount": 250.0}])"));
  EXPECT_EQ(changes(10), json::parse(R"([
      {"effective_month": "2026-06-01", "kind": "set", "value": 120.0, "one_month": 0, "source": "user"},
      {"effective_month": "2026-07-01", "kind": "set", "value": 250.0, "one_month": 1, "source": "statement"},
      {"effective_month": "2026-08-01", "kind": "set", "value": 140.0, "one_month": 0, "source": "user"}])"));

  // Where the month holds nothing of its own, the user's standing amount
  // carries on past the window's one-month amounts: nothing ends it.
  remove_rows("amount_changes", {{"effective_month", "2026-08-01"}});
  a = answer("set_statement_window", {{"accountId", 3}, {"body", {{"m2_amount", 250}}}});
  EXPECT_EQ(a["entries"], json::parse(R"([{"month": "2026-07-01", "amount": 250.0}])"));
  // The two rows are June's standing 120 and July's 250. From August the 120 applies again without
  // a row of its own.
  EXPECT_EQ(changes(10).size(), 2u);
}

TEST_F(CardCommands, TheUsersStandingPaymentResumesAfterTheStatementWindow) {
  // At most 400 a month over four months makes 1600, well under the 5000 owed, so the card is not
  // paid off within the range looked at. The checking account is raised to 20000 to cover the
  // payments.
  set_rows("accounts", {{"current_balance", 5000}}, {{"id", 3}});
  set_rows("accounts", {{"current_balance", 20000}}, {{"id", 1}});
  add_rows("amount_changes", bill_changes({{10, "2026-03-01", "set", 400}}));
  answer("set_statement_window", {{"accountId", 3}, {"body", {{"m1_amount", 300}, {"m2_amount", 250}}}});
  // Projects June to September and collects what bill 10 is charged in each month, in month order.
  // This checks the stored rows by their effect on the forecast and not by their shape.
  auto charged = [&] {
    std::vector<double> out;
    const json months = answer("project", {{"req", {{"start_month", "2026-06"}, {"end_month", "2026-09"}}}})["months"];
    for (const auto& [month, m] : months.items()) out.push_back(m["bills_applied"]["10"].get<double>());
    return out;
  };
  // June and July take the window's amounts; from August the standing 400 set in March is back.
  EXPECT_EQ(charged(), (std::vector<double>{300, 250, 400, 400}));
  answer("set_statement_window", {{"accountId", 3}, {"body", json::object()}});
  EXPECT_EQ(charged(), (std::vector<double>{400, 400, 400, 400}));
  EXPECT_EQ(changes(10).size(), 1u) << "clearing removes every row the window wrote";
}

// An older file may hold a standing statement amount that would carry on
// for good: the window's end restores what was in force before it.
TEST_F(CardCommands, AWindowEndsAnOlderStandingStatementAmountWithTheAmountBeforeIt) {
  // The 95 from April is a standing row whose source is "statement", so it is not an amount of the
  // user's. The 400 from March is the last one that is.
  add_rows("amount_changes",
           bill_changes({{10, "2026-03-01", "set", 400}, {10, "2026-04-01", "set", 95, 0, "statement"}}));
  // June's 300 holds for one month, after which the standing 95 would apply again. The window
  // therefore writes a second entry in July that sets 400, the user's amount from before the 95.
  auto a = answer("set_statement_window", {{"accountId", 3}, {"body", {{"m1_amount", 300}}}});
  EXPECT_EQ(a["entries"], json::parse(R"([{"month": "2026-06-01", "amount": 300.0},
      {"month": "2026-07-01", "amount": 400.0}])"));
  // The closing row has one_month 0, so 400 holds from July on. Its source is "statement", which
  // marks it as the window's own and lets a later clearing remove it.
  EXPECT_EQ(changes(10).back(),
            json::parse(R"({"effective_month": "2026-07-01", "kind": "set", "value": 400.0, "one_month": 0,
                "source": "statement"})"));
  // Without an amount of the user's before it, the bill's own amount comes back.
  remove_rows("amount_changes", {{"effective_month", "2026-03-01"}});
  a = answer("set_statement_window", {{"accountId", 3}, {"body", {{"m1_amount", 300}}}});
  // A null amount means the entry sets no figure and lets the bill's own amount apply from July.
  EXPECT_EQ(a["entries"].back(), json::parse(R"({"month": "2026-07-01", "amount": null})"));
  answer("set_statement_window", {{"accountId", 3}, {"body", json::object()}});
  // Clearing takes the rows from the current month on. April lies before June, so the old 95 stays
  // although its source is "statement" too.
  EXPECT_EQ(changes(10), json::parse(R"([
      {"effective_month": "2026-04-01", "kind": "set", "value": 95.0, "one_month": 0, "source": "statement"}])"));
}

TEST_F(CardCommands, ClearingTheStatementWindowGivesBackTheUsersStandingPayment) {
  // The user pays 400 from March and back to the bill's own amount from
  // October; May holds an old statement amount.
  const std::string users = R"(
      {"effective_month": "2026-03-01", "kind": "set", "value": 400.0, "one_month": 0, "source": "user"},
      {"effective_month": "2026-05-01", "kind": "set", "value": 200.0, "one_month": 1, "source": "statement"},
      {"effective_month": "2026-10-01", "kind": "resume", "value": null, "one_month": 0, "source": "user"})";
  // The same three rows as in the text above, which has no outer brackets so that it can be
  // wrapped into an array for each comparison.
  add_rows("amount_changes", bill_changes({{10, "2026-03-01", "set", 400},
                                           {10, "2026-05-01", "set", 200, 1, "statement"},
                                           {10, "2026-10-01", "resume"}}));

  // No closing entry is written here either: the user's 400 stands until October, and May's old
  // amount held for that month only.
  auto a = answer("set_statement_window", {{"accountId", 3}, {"body", {{"m1_amount", 300}, {"m2_amount", 250}}}});
  EXPECT_EQ(a["entries"], json::parse(R"([{"month": "2026-06-01", "amount": 300.0},
      {"month": "2026-07-01", "amount": 250.0}])"));
  a = answer("set_statement_window", {{"accountId", 3}, {"body", {{"m1_amount", 300}}}});
  EXPECT_EQ(a["entries"], json::parse(R"([{"month": "2026-06-01", "amount": 300.0}])"));
  // Four rows are the three seeded ones plus June's 300. The shorter window replaced the longer
  // one and did not merge with it.
  EXPECT_EQ(changes(10).size(), 4u) << "the longer window's July amount is gone";
  a = answer("set_statement_window", {{"accountId", 3}, {"body", json::object()}});
  EXPECT_EQ(a["entries"], json::array());
  // May's row is past and October's resume has the source "user", so neither is the window's to
  // remove.
  EXPECT_EQ(changes(10), json::parse("[" + users + "]"));

  // A window set in May: its June amount and its end in July go as well.
  add_rows("amount_changes", bill_changes({{10, "2026-06-01", "set", 250, 1, "statement"},
                                           {10, "2026-07-01", "resume", nullptr, 0, "statement"}}));
  // Marking the month as paid clears the window's rows just as an empty body does, whichever month
  // they were set in.
  answer("set_statement_window", {{"accountId", 3}, {"body", {{"paid_this_month", true}}}});
  EXPECT_EQ(changes(10), json::parse("[" + users + "]"));
}

TEST_F(CardCommands, ModeSwitchWipesTheScheduleOnceConfirmed) {
  // One row for each way a change can count. March is past, July and September are ahead and would
  // be lost, and October is a resume, which is not counted. The question below therefore names 2
  // changes.
  add_rows("amount_changes", bill_changes({{50, "2026-03-01", "set", 70},
                                           {50, "2026-07-01", "set", 80, 1},
                                           {50, "2026-09-01", "ends"},
                                           {50, "2026-10-01", "resume"}}));
  // The stored plan lists card 5 in its attack order, so switching that card's mode makes the plan
  // out of date.
  add_rows("strategy_config", json::parse(R"({"id": 1, "attack_order": "[3, 5]", "applied_at": "2026-06-01"})"));
  // Uses call and not answer because the refusal itself is looked at. Nothing may be wiped yet:
  // the confirmed request below has to find the same rows.
  auto r = call("cc_set_mode", {{"accountId", 5}, {"body", {{"mode", "fixed"}, {"fixed_amount", 150}}}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(json::parse(r.json)["code"], "confirm_required");
  EXPECT_NE(json::parse(r.json)["detail"].get<std::string>().find(": 2 scheduled"), std::string::npos);

  auto rec =
      answer("cc_set_mode",
             {{"accountId", 5}, {"body", {{"mode", "fixed"}, {"fixed_amount", 150}, {"confirm_wipe_schedule", true}}}});
  EXPECT_EQ(rec["cc_payment_type"], "fixed");
  EXPECT_EQ(rec["cc_fixed_amount"], 150.0);
  EXPECT_EQ(stored_rows("bills", {"default_amount"}, {{"id", 50}}), json::parse(R"([{"default_amount": 150.0}])"));
  // All three later rows are gone, the uncounted resume among them. March stays as history, and a
  // resume in June with the source "system" ends its 70; without that row the old 70 would go on
  // overriding the new 150.
  EXPECT_EQ(changes(50), json::parse(R"([
      {"effective_month": "2026-03-01", "kind": "set", "value": 70.0, "one_month": 0, "source": "user"},
      {"effective_month": "2026-06-01", "kind": "resume", "value": null, "one_month": 0, "source": "system"}])"));
  EXPECT_EQ(count_rows("strategy_config"), 0) << "the stored plan paid this card";

  // A plan without the card stays; a line of credit keeps its mode apart.
  add_rows("strategy_config", json::parse(R"({"id": 1, "attack_order": "[3]", "applied_at": "2026-06-01"})"));
  // A line of credit stores its mode in loc_payment_type and leaves cc_payment_type at "full", but
  // the amount goes into cc_fixed_amount, the field cards use as well. The plan lists only account
  // 3, so it is kept.
  rec = answer("cc_set_mode", {{"accountId", 4}, {"body", {{"mode", "fixed"}, {"fixed_amount", 150}}}});
  EXPECT_EQ(rec["loc_payment_type"], "fixed");
  EXPECT_EQ(rec["cc_payment_type"], "full");
  EXPECT_EQ(rec["cc_fixed_amount"], 150.0);
  EXPECT_EQ(stored_rows("strategy_config", {"attack_order"}), json::parse(R"([{"attack_order": "[3]"}])"));

  // Only "resume" changes ahead: no question asked, and they go all the same.
  add_rows("amount_changes", json::parse(R"(
      {"item_type": "bill", "item_id": 50, "effective_month": "2026-11-01", "kind": "resume", "one_month": 0}
    )"));
  // Sent without confirm_wipe_schedule. A resume holds no amount the user could lose, so it needs
  // no question, yet it is still removed with the rest of the schedule ahead.
  rec = answer("cc_set_mode", {{"accountId", 5}, {"body", {{"mode", "minimum"}}}});
  EXPECT_EQ(rec["cc_payment_type"], "minimum");
  EXPECT_EQ(count_rows("amount_changes", {{"effective_month", "2026-11-01"}}), 0);
}

}  // namespace
}  // namespace app
