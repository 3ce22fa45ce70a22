#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/command_test_fixture.h"
#include "app/commands/plan_tables.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;
using testing_support::plan_table_rows;

class AccountCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    add_rows("accounts", json::parse(R"([
        {"id": 1, "name": "Checking", "type": "checking", "current_balance": 0},
        {"id": 2, "name": "Savings", "type": "savings", "current_balance": 0},
        {"id": 3, "name": "Visa", "type": "credit_card", "current_balance": 0}
      ])"));
    set_rows("user_settings", {{"default_account_id", 1}});
  }
};

TEST_F(AccountCommands, RefusalsNameTheirCauseAndChangeNothing) {
  struct Case {
    const char* command;
    json args;
    std::string detail;  // empty for a rejection of the arguments
    std::string plain = {};
  };
  const std::string card_rule = "invalid: Merivane can't show a credit on a card yet. Please enter 0.";
  const Case cases[] = {
      {"create_account", {{"body", json::object()}}, "name required"},
      {"create_account", {{"body", 5}}, "body must be an object"},
      {"create_account", {{"body", {{"name", 5}, {"type", "Checking"}}}}, "name must be text"},
      // A name of blanks shows as nothing anywhere, and labels a card's bill " payment".
      {"create_account", {{"body", {{"name", ""}}}}, "name required"},
      {"create_account", {{"body", {{"name", " \t\n"}, {"type", "credit_card"}}}}, "name required"},
      {"update_account", {{"accountId", 1}, {"body", {{"name", "   "}, {"notes", "kept out"}}}}, "name required"},
      {"create_account",
       {{"body", {{"name", "X"}, {"type", "Checking"}}}},
       "create_account: invalid: type must be one of [\"checking\", \"savings\", \"credit_card\", \"investment\", "
       "\"other\", \"line_of_credit\"]"},
      {"create_account",
       {{"body", {{"name", "X"}, {"type", "savings"}, {"cc_payment_type", "Full"}}}},
       "create_account: invalid: cc_payment_type must be one of [\"full\", \"fixed\", \"minimum\"]"},
      {"create_account",
       {{"body", {{"name", "X"}, {"type", "credit_card"}, {"current_balance", -0.01}}}},
       "create_account: " + card_rule},
      {"create_account", json::object(), "", "create_account: body required"},
      {"update_account",
       {{"accountId", 99}, {"body", json::object()}},
       "update_account: invalid: account 99 not found"},
      {"update_account",
       {{"accountId", 1}, {"body", {{"type", "savings"}}}},
       "update_account: invalid: an account's type can't be changed after it's created (checking \u2192 savings); "
       "create a new account instead"},
      {"update_account", {{"accountId", 3}, {"body", {{"current_balance", -1}}}}, "update_account: " + card_rule},
      {"update_balance",
       {{"accountId", 99}, {"body", {{"current_balance", 1}}}},
       "update_balance: invalid: account 99 not found"},
      // No balance in the body: refused, not taken as 0 (nor logged as one).
      {"update_balance", {{"accountId", 2}, {"body", json::object()}}, "current_balance required"},
      {"update_balance", {{"accountId", 2}, {"body", "not an object"}}, "body must be an object"},
      {"update_balance", {{"accountId", 2}, {"body", {{"current_balance", "12"}}}}, "current_balance must be a number"},
      // A posted balance that is no number is refused, not passed over for the current one.
      {"update_balance",
       {{"accountId", 2}, {"body", {{"posted_balance", "x"}, {"current_balance", 7}}}},
       "posted_balance must be a number"},
      {"update_balance", {{"accountId", 2}, {"body", {{"current_balance", nullptr}}}}, "current_balance required"},
      {"update_balance",
       {{"accountId", 2}, {"body", {{"pending_amount", 40}}}},
       "posted_balance required: the pending amount is added to the posted balance"},
      {"update_balance", {{"accountId", 3}, {"body", {{"current_balance", -5}}}}, "update_balance: " + card_rule},
      {"delete_account", {{"accountId", 99}}, "delete_account: invalid: account 99 not found"},
      {"delete_account",
       {{"accountId", 1}},
       "delete_account: invalid: \"Checking\" can't be deleted yet: it is the default account."},
      {"close_account",
       {{"accountId", 1}},
       "close_account: invalid: \"Checking\" can't be closed yet: it is the default account."},
      {"close_account", {{"accountId", 99}}, "close_account: invalid: account 99 not found"},
      {"close_account_check", {{"accountId", 99}}, "close_account_check: invalid: account 99 not found"},
      {"reopen_account", {{"accountId", 99}}, "reopen_account: invalid: account 99 not found"},
      {"reopen_account", {{"accountId", "1"}}, "", "reopen_account: accountId must be a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const auto before = plan_table_rows(path_);
    auto r = call(c.command, c.args);
    EXPECT_FALSE(r.ok);
    auto got = json::parse(r.json);
    if (c.detail.empty()) {
      EXPECT_TRUE(got.value("detail", "").starts_with(c.plain)) << r.json;
    } else {
      EXPECT_EQ(testing_support::code_and_detail(got), json({{"code", "error"}, {"detail", c.detail}}));
    }
    EXPECT_EQ(plan_table_rows(path_), before);
  }
}

TEST_F(AccountCommands, ACardOrInterestOnlyLineGetsItsPaymentBill) {
  struct Case {
    json body;
    json bill;  // [label, default_amount, pay_from] or null for no bill
  };
  const Case cases[] = {
      {{{"name", "Amex"},
        {"type", "credit_card"},
        {"cc_payment_type", "fixed"},
        {"cc_fixed_amount", 150},
        {"cc_payment_account_id", 1}},
       {"Amex payment", 150.0, 1}},
      {{{"name", "Min"}, {"type", "credit_card"}, {"cc_payment_type", "minimum"}}, {"Min payment", 0.0, nullptr}},
      {{{"name", "MinSet"}, {"type", "credit_card"}, {"cc_payment_type", "minimum"}, {"cc_monthly_payment", 40}},
       {"MinSet payment", 40.0, nullptr}},
      {{{"name", "HELOC"}, {"type", "line_of_credit"}, {"loc_payment_type", "interest_only"}},
       {"HELOC payment", 0.0, nullptr}},
      // A line paid a fixed amount is paid it by its bill, as a fixed card is.
      {{{"name", "LOC200"},
        {"type", "line_of_credit"},
        {"loc_payment_type", "fixed"},
        {"cc_fixed_amount", 200},
        {"cc_payment_account_id", 1}},
       {"LOC200 payment", 200.0, 1}},
      {{{"name", "Line"}, {"type", "line_of_credit"}}, nullptr},
      {{{"name", "Box"}, {"type", "savings"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto rec = answer("create_account", {{"body", c.body}});
    const auto id = rec["id"].get<std::int64_t>();
    auto bills = stored_rows("bills",
                             {"label", "default_amount", "pay_from_account_id", "frequency", "start_month",
                              "pay_to_account_id", "parent_account_id", "auto_source_account_id", "is_auto_generated"},
                             {{"pay_to_account_id", id}});
    if (c.bill.is_null()) {
      EXPECT_EQ(bills, json::array());
      continue;
    }
    ASSERT_EQ(bills.size(), 1u);
    EXPECT_EQ(bills[0]["label"], c.bill[0]);
    EXPECT_EQ(bills[0]["default_amount"], c.bill[1]);
    EXPECT_EQ(bills[0]["pay_from_account_id"], c.bill[2]);
    EXPECT_EQ(bills[0]["frequency"], "monthly");
    EXPECT_EQ(bills[0]["start_month"], "2026-06-01");
    EXPECT_EQ(bills[0]["parent_account_id"], id);
    EXPECT_EQ(bills[0]["auto_source_account_id"], id);
    EXPECT_EQ(bills[0]["is_auto_generated"], 0);
  }
}

// An interest rate of 1 or more is a percentage, one below 1 a fraction
// kept as sent, at a create and at an update alike: 5 is 5 % a year, 150 is
// 150 %; the fraction is what the plan keeps and every answer reads back.
TEST_F(AccountCommands, CreateAndUpdateReadARateFromOneUpAsAPercentage) {
  const std::vector<std::pair<double, double>> cases = {
      {0.2499, 0.2499}, {0.5, 0.5},      {0.0, 0.0},      {-0.5, -0.5}, {1.0, 0.01},
      {5.0, 0.05},      {24.99, 0.2499}, {19.99, 0.1999}, {150.0, 1.5}, {1000.0, 10.0}};
  for (const auto& [sent, stored] : cases) {
    auto rec = answer("create_account", {{"body", {{"name", "R"}, {"type", "savings"}, {"interest_rate", sent}}}});
    EXPECT_EQ(rec["interest_rate"], stored) << sent;
    EXPECT_EQ(rec.size(), 20u);
    auto changed = answer("update_account", {{"accountId", 2}, {"body", {{"interest_rate", sent}}}});
    EXPECT_EQ(changed["interest_rate"], stored) << sent;
    EXPECT_EQ(stored_rows("accounts", {"interest_rate"}, {{"id", 2}})[0]["interest_rate"], stored) << sent;
  }
  // The range is the stored fraction's: 1001 % is refused, the file unchanged.
  expect_refusals({{"update_account",
                    {{"accountId", 2}, {"body", {{"interest_rate", 1001}}}},
                    "update_account: invalid: interest_rate must be between -100% and 1000% a year"}});
}

TEST_F(AccountCommands, UpdateKeepsAbsentFieldsAndSteersTheCardsPaymentBill) {
  auto card = answer("create_account", {{"body",
                                         {{"name", "Visa2"},
                                          {"type", "credit_card"},
                                          {"cc_payment_type", "fixed"},
                                          {"cc_fixed_amount", 50},
                                          {"cc_payment_account_id", 1},
                                          {"notes", "keep me"}}}});
  const auto id = card["id"].get<std::int64_t>();
  auto payment_bill = [&] {
    auto bills = stored_rows("bills", {"pay_from_account_id", "default_amount"}, {{"parent_account_id", id}});
    return bills.empty() ? json() : bills[0];
  };

  auto rec = answer("update_account", {{"accountId", id}, {"body", {{"name", "Visa2"}}}});
  EXPECT_EQ(rec["notes"], "keep me");
  EXPECT_EQ(rec["cc_payment_account_id"], 1) << "an absent key keeps the paying account";

  rec = answer("update_account", {{"accountId", id}, {"body", {{"cc_fixed_amount", 90}}}});
  EXPECT_EQ(payment_bill(), json({{"pay_from_account_id", 1}, {"default_amount", 90.0}}));

  // Null clears the paying account, and the payment bill then pays from
  // none.
  rec = answer("update_account", {{"accountId", id}, {"body", {{"cc_payment_account_id", nullptr}}}});
  EXPECT_TRUE(rec["cc_payment_account_id"].is_null());
  EXPECT_EQ(payment_bill(), json({{"pay_from_account_id", nullptr}, {"default_amount", 90.0}}));

  // A card without a payment bill gets the one its fields call for when a
  // payment field changes, not at a save that leaves them alone; a savings
  // account never gets one, nor a card's field.
  answer("update_account", {{"accountId", 3}, {"body", {{"notes", "saved"}}}});
  EXPECT_EQ(count_rows("bills", {{"parent_account_id", 3}}), 0);
  answer("update_account", {{"accountId", 3}, {"body", {{"cc_payment_account_id", 1}}}});
  EXPECT_EQ(stored_rows("bills", {"label", "default_amount"}, {{"parent_account_id", 3}}),
            json::parse(R"([{"label": "Visa payment", "default_amount": 0.0}])"));
  expect_refused("update_account", {{"accountId", 2}, {"body", {{"cc_fixed_amount", 75}}}},
                 {{"code", "error"},
                  {"detail",
                   "update_account: invalid: cc_fixed_amount applies only to credit cards and credit lines, not to "
                   "savings accounts"}});
  EXPECT_EQ(count_rows("bills", {{"pay_to_account_id", 2}}), 0);

  // A body that is not an object names no field: refused, never taken as
  // "change nothing".
  expect_refused("update_account", {{"accountId", 2}, {"body", "x"}},
                 {{"code", "error"}, {"detail", "body must be an object"}});
}

// Each refused write names its cause in the writers' words and leaves the
// plan file byte for byte as it was.
TEST_F(AccountCommands, NonsenseAndClosedAccountsAreRefusedBeforeAnyWrite) {
  add_rows("accounts", json::parse(R"([
      {"id": 4, "name": "Store", "type": "credit_card", "current_balance": 900, "cc_payment_type": "minimum"},
      {"id": 5, "name": "HELOC", "type": "line_of_credit", "loc_payment_type": "interest_only"},
      {"id": 6, "name": "Old", "type": "checking", "is_active": 0},
      {"id": 7, "name": "Shut", "type": "credit_card", "is_active": 0}
    ])"));
  add_rows("bills", json::parse(R"([
      {"id": 40, "label": "Store payment", "default_amount": 0, "start_month": "2026-01-01", "pay_from_account_id": 1,
       "pay_to_account_id": 4, "parent_account_id": 4, "is_seasonal": 1},
      {"id": 41, "label": "Car", "default_amount": 300, "start_month": "2026-01-01", "pay_from_account_id": 1}
    ])"));
  const std::string card_amount =
      "invalid: This payment is worked out from the card's balance. Change the card's payment instead.";
  const std::string line_amount =
      "invalid: This payment is worked out from the credit line's balance. Change the credit line's payment instead.";
  const std::string line_types = "invalid: loc_payment_type must be one of [\"fixed\", \"interest_only\"]";
  auto card = [](json fields) {
    fields["name"] = "New";
    fields["type"] = "credit_card";
    return json{{"body", fields}};
  };
  struct Case {
    const char* command;
    json args;
    std::string detail;  // the whole detail of the refusal
  };
  const Case cases[] = {
      {"update_account",
       {{"accountId", 4}, {"body", {{"cc_payment_type", "Minimum"}}}},
       "update_account: invalid: cc_payment_type must be one of [\"full\", \"fixed\", \"minimum\"]"},
      {"create_account", card({{"credit_limit", -5000}}), "create_account: invalid: amount must be non-negative"},
      {"update_account",
       {{"accountId", 3}, {"body", {{"credit_limit", -5000}}}},
       "update_account: invalid: amount must be non-negative"},
      {"create_account",
       {{"body", {{"name", "L"}, {"type", "line_of_credit"}, {"loc_payment_type", "abc"}}}},
       "create_account: " + line_types},
      {"update_account", {{"accountId", 5}, {"body", {{"loc_payment_type", "abc"}}}}, "update_account: " + line_types},
      {"create_account", card({{"cc_payment_account_id", "1"}}), "cc_payment_account_id must be a whole number"},
      // A fixed amount for a payment the card or line works out itself.
      {"update_account", {{"accountId", 4}, {"body", {{"cc_fixed_amount", 500}}}}, "update_account: " + card_amount},
      {"update_account", {{"accountId", 3}, {"body", {{"cc_fixed_amount", 500}}}}, "update_account: " + card_amount},
      {"update_account", {{"accountId", 5}, {"body", {{"cc_fixed_amount", 500}}}}, "update_account: " + line_amount},
      {"create_account", card({{"cc_payment_type", "minimum"}, {"cc_fixed_amount", 500}}),
       "create_account: " + card_amount},
      // ... and a usual amount for such a payment, for every month or one.
      {"upsert_bill_override",
       {{"billId", 40}, {"monthNumber", 12}, {"body", {{"amount", 400}}}},
       "upsert_bill_override: " + card_amount},
      {"set_bill_usual_amount",
       {{"body", {{"bill_id", 40}, {"effective_month", "2026-12"}, {"amount", 400}}}},
       "set_bill_usual_amount: " + card_amount},
      {"update_balance",
       {{"accountId", 6}, {"body", {{"current_balance", 50}}}},
       "update_balance: invalid: account 6 is closed"},
      {"cc_set_mode", {{"accountId", 7}, {"body", {{"mode", "minimum"}}}}, "cc_set_mode: invalid: account 7 is closed"},
      {"create_bill",
       {{"body",
         {{"label", "Loan"}, {"default_amount", 100}, {"start_month", "2026-07"}, {"loan_original_principal", -5000}}}},
       "create_bill: invalid: amount must be non-negative"},
      {"update_bill",
       {{"billId", 41}, {"body", {{"loan_original_principal", -5000}}}},
       "update_bill: invalid: amount must be non-negative"},
      {"update_bill",
       {{"billId", 41}, {"body", {{"loan_term_months", -12}}}},
       "update_bill: invalid: loan_term_months must be 1 or more, got -12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    expect_refused(c.command, c.args, {{"code", "error"}, {"detail", c.detail}});
  }
}

TEST_F(AccountCommands, UpdateClearsAnOptionalFieldSentAsNullAndKeepsAMissingOne) {
  auto box = answer("create_account", {{"body",
                                        {{"name", "Box"},
                                         {"type", "savings"},
                                         {"interest_rate", 0.04},
                                         {"credit_limit", 1000},
                                         {"notes", "rainy days"}}}});
  const auto box_id = box["id"];
  auto rec =
      answer("update_account", {{"accountId", box_id}, {"body", {{"interest_rate", nullptr}, {"notes", nullptr}}}});
  EXPECT_TRUE(rec["interest_rate"].is_null());
  EXPECT_TRUE(rec["notes"].is_null());
  EXPECT_EQ(rec["credit_limit"], 1000.0) << "a missing key keeps the field";
  rec = answer("update_account", {{"accountId", box_id}, {"body", {{"credit_limit", nullptr}}}});
  EXPECT_TRUE(rec["credit_limit"].is_null());

  rec = answer("update_account", {{"accountId", 3}, {"body", {{"cc_closing_day", 5}, {"cc_payment_day", 20}}}});
  rec = answer("update_account", {{"accountId", 3}, {"body", {{"cc_closing_day", nullptr}}}});
  EXPECT_TRUE(rec["cc_closing_day"].is_null());
  EXPECT_EQ(rec["cc_payment_day"], 20);

  // A credit line owing 9,000 at 8 % pays 60 a month of interest until its
  // payment is switched off; then nothing.
  auto line = answer("create_account", {{"body",
                                         {{"name", "HELOC"},
                                          {"type", "line_of_credit"},
                                          {"current_balance", 9000},
                                          {"interest_rate", 0.08},
                                          {"loc_payment_type", "interest_only"},
                                          {"cc_payment_account_id", 1}}}});
  const auto bill = stored_rows("bills", {"id"}, {{"parent_account_id", line["id"]}})[0]["id"].get<std::int64_t>();
  const std::string key = std::to_string(bill);
  auto december = [&] {
    return answer("project", {{"req", {{"start_month", "2026-12"}, {"end_month", "2027-01"}}}})["months"]["2026-12-01"];
  };
  EXPECT_EQ(december()["bills_applied"][key], 60.0);
  rec = answer("update_account", {{"accountId", line["id"]}, {"body", {{"loc_payment_type", nullptr}}}});
  EXPECT_TRUE(rec["loc_payment_type"].is_null());
  EXPECT_FALSE(december()["bills_applied"].contains(key));
  // Switched on again, it pays again.
  answer("update_account", {{"accountId", line["id"]}, {"body", {{"loc_payment_type", "interest_only"}}}});
  EXPECT_EQ(december()["bills_applied"][key], 60.0);
}

// The same fields give the same rows by either door: an account made plain
// and then given the fields ends as the account made with them, its payment
// bill included.
TEST_F(AccountCommands, AnEditGivesTheRowsACreateGives) {
  struct Case {
    const char* type;
    json fields;
  };
  const Case cases[] = {
      {"checking", {{"notes", "bills"}, {"credit_limit", 500}}},
      {"savings", {{"interest_rate", 0.04}}},
      {"credit_card", {{"cc_payment_type", "full"}, {"cc_payment_account_id", 1}}},
      {"credit_card",
       {{"cc_payment_type", "fixed"}, {"cc_fixed_amount", 150}, {"cc_payment_account_id", 2}, {"cc_closing_day", 3}}},
      {"credit_card", {{"cc_payment_type", "minimum"}, {"cc_monthly_payment", 40}, {"interest_rate", 0.1999}}},
      {"line_of_credit", {{"loc_payment_type", "interest_only"}, {"cc_payment_account_id", 1}}},
      {"line_of_credit", {{"loc_payment_type", "fixed"}, {"cc_fixed_amount", 200}, {"cc_payment_account_id", 1}}},
      {"line_of_credit", {{"credit_limit", 50000}}},
  };
  const std::vector<std::string> bill_columns = {
      "label", "default_amount", "frequency", "start_month", "pay_from_account_id", "is_active", "is_auto_generated"};
  auto rows_of = [&](std::int64_t id) {
    auto account = stored_rows("accounts", {}, {{"id", id}})[0];
    account.erase("id");
    return json{{"account", account}, {"bills", stored_rows("bills", bill_columns, {{"parent_account_id", id}})}};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.fields.dump());
    json body = c.fields;
    body["name"] = "Same";
    body["type"] = c.type;
    const auto made = answer("create_account", {{"body", body}})["id"].get<std::int64_t>();
    const auto edited =
        answer("create_account", {{"body", {{"name", "Same"}, {"type", c.type}}}})["id"].get<std::int64_t>();
    answer("update_account", {{"accountId", edited}, {"body", body}});
    EXPECT_EQ(rows_of(edited), rows_of(made));
  }
}

// A card's paying account and fixed amount are one fact each: changed
// through the card or through its payment bill, every view reads the same.
TEST_F(AccountCommands, ACardsPayingAccountAndFixedAmountAreOneFact) {
  const auto visa = answer("create_account", {{"body",
                                               {{"name", "Visa2"},
                                                {"type", "credit_card"},
                                                {"current_balance", 3000},
                                                {"cc_payment_type", "fixed"},
                                                {"cc_fixed_amount", 150},
                                                {"cc_payment_account_id", 1}}}});
  const auto id = visa["id"].get<std::int64_t>();
  const auto bill = stored_rows("bills", {"id"}, {{"parent_account_id", id}})[0]["id"].get<std::int64_t>();
  auto views = [&] {
    json card, payment;
    for (const auto& a : answer("list_accounts", json::object())) {
      if (a["id"] == id) card = {a["cc_payment_account_id"], a["cc_fixed_amount"]};
    }
    for (const auto& b : answer("list_bills", json::object())) {
      if (b["id"] == bill) payment = {b["pay_from_account_id"], b["default_amount"]};
    }
    const auto month = answer("project", {{"req", {{"start_month", "2026-07"}, {"end_month", "2026-08"}}}});
    EXPECT_EQ(card, payment);
    EXPECT_EQ(month["months"]["2026-07-01"]["bills_applied"][std::to_string(bill)], payment[1]);
    return card;
  };
  EXPECT_EQ(views(), json({1, 150.0}));

  // Through the bill: the card's record changes with it, so the card form
  // saved afterwards (its notes only, every other field sent back as read)
  // keeps the bill's choice.
  answer("update_bill", {{"billId", bill}, {"body", {{"pay_from_account_id", 2}, {"default_amount", 220}}}});
  EXPECT_EQ(views(), json({2, 220.0}));
  json record;
  for (const auto& a : answer("list_accounts", json::object())) {
    if (a["id"] == id) record = a;
  }
  answer("update_account", {{"accountId", id},
                            {"body",
                             {{"name", "Visa2"},
                              {"notes", "paid from savings now"},
                              {"cc_payment_account_id", record["cc_payment_account_id"]},
                              {"cc_payment_type", record["cc_payment_type"]},
                              {"interest_rate", record["interest_rate"]},
                              {"credit_limit", record["credit_limit"]}}}});
  EXPECT_EQ(views(), json({2, 220.0}));

  // Through the card, by either of its doors.
  answer("update_account", {{"accountId", id}, {"body", {{"cc_fixed_amount", 300}, {"cc_payment_account_id", 1}}}});
  EXPECT_EQ(views(), json({1, 300.0}));
  answer("cc_set_mode", {{"accountId", id}, {"body", {{"mode", "fixed"}, {"fixed_amount", 275}}}});
  EXPECT_EQ(views(), json({1, 275.0}));
}

// A file written before the card and its payment bill were kept together
// may hold 150 from Checking on the card while the bill, which the forecast
// pays, says 220 from Savings: the bill's figures are shown, and kept by the
// next save of the card's form.
TEST_F(AccountCommands, AnOlderFileShowsAndKeepsWhatTheCardsPaymentBillPays) {
  add_rows("accounts", json::parse(R"({"id": 4, "name": "Amex", "type": "credit_card", "current_balance": 2000,
      "cc_payment_type": "fixed", "cc_fixed_amount": 150, "cc_payment_account_id": 1})"));
  add_rows("bills", json::parse(R"({"id": 40, "label": "Amex payment", "default_amount": 220, "start_month":
      "2026-01-01", "pay_from_account_id": 2, "pay_to_account_id": 4, "parent_account_id": 4})"));
  auto card = [&] {
    for (const auto& a : answer("list_accounts", json::object())) {
      if (a["id"] == 4) return json{a["cc_payment_account_id"], a["cc_fixed_amount"]};
    }
    return json();
  };
  EXPECT_EQ(card(), json({2, 220.0}));
  auto rec = answer(
      "update_account",
      {{"accountId", 4},
       {"body", {{"name", "Amex"}, {"notes", "kept"}, {"cc_payment_account_id", 2}, {"cc_payment_type", "fixed"}}}});
  EXPECT_EQ(json({rec["cc_payment_account_id"], rec["cc_fixed_amount"]}), json({2, 220.0}));
  EXPECT_EQ(stored_rows("bills", {"pay_from_account_id", "default_amount"}, {{"id", 40}}),
            json::parse(R"([{"pay_from_account_id": 2, "default_amount": 220.0}])"));
}

TEST_F(AccountCommands, UpdateBalanceLogsEveryNewBalance) {
  struct Case {
    json body;
    double balance;
  };
  const Case cases[] = {{{{"posted_balance", 500}, {"pending_amount", 40}}, 540},
                        {{{"current_balance", 12.5}}, 12.5},
                        {{{"posted_balance", 500}, {"current_balance", 7}}, 500},
                        {{{"current_balance", 0}}, 0}};
  int n = 0;
  for (const auto& c : cases) {
    auto rec = answer("update_balance", {{"accountId", 2}, {"body", c.body}});
    EXPECT_EQ(rec["current_balance"], c.balance) << c.body.dump();
    EXPECT_EQ(rec["balance_updated_at"], "2026-06-15");
    EXPECT_EQ(count_rows("balance_history"), ++n);
    EXPECT_EQ(stored_rows("balance_history", {"balance", "recorded_on"}, json::object(), {"id"}).back(),
              json({{"balance", c.balance}, {"recorded_on", "2026-06-15"}}));
  }
}

TEST_F(AccountCommands, CloseReopenListAndDelete) {
  add_rows("bills", json::parse(R"(
      {"id": 10, "label": "Visa payment", "default_amount": 0, "start_month": "2026-01-01", "pay_to_account_id": 3,
       "parent_account_id": 3}
    )"));
  add_rows("bills", json::parse(R"(
      {"id": 11, "label": "Generated", "default_amount": 0, "start_month": "2026-01-01", "pay_to_account_id": 3,
       "is_auto_generated": 1, "auto_source_account_id": 3}
    )"));
  add_rows("accounts", json::parse(R"([
      {"id": 4, "name": "b", "type": "other", "sort_order": 0},
      {"id": 5, "name": "A", "type": "other", "sort_order": 0},
      {"id": 6, "name": "a", "type": "other", "sort_order": 1}
    ])"));
  EXPECT_EQ(answer("close_account_check", {{"accountId", 3}})["can_close"], true);
  auto usage = answer("close_account", {{"accountId", 3}});
  EXPECT_EQ(usage["can_close"], true);
  EXPECT_EQ(stored_rows("bills", {"is_active"}, json::object(), {"id"}),
            json::parse(R"([{"is_active": 0}, {"is_active": 0}])"));
  EXPECT_EQ(answer("list_closed_accounts", json::object()),
            json::parse(R"([{"id": 3, "name": "Visa", "type": "credit_card"}])"));
  json names = json::array();
  for (const auto& a : answer("list_accounts", json::object())) names.push_back(a["name"]);
  EXPECT_EQ(names, json::parse(R"(["A", "Checking", "Savings", "b", "a"])"));

  EXPECT_EQ(answer("reopen_account", {{"accountId", 3}}), json(nullptr));
  EXPECT_EQ(stored_rows("bills", {"is_active"}, json::object(), {"id"}),
            json::parse(R"([{"is_active": 1}, {"is_active": 1}])"));
  EXPECT_EQ(answer("reopen_account", {{"accountId", 3}}), json(nullptr)) << "already open";
  EXPECT_EQ(answer("list_closed_accounts", json::object()), json::array());

  EXPECT_EQ(answer("delete_account", {{"accountId", 3}}), json(nullptr));
  EXPECT_EQ(count_rows("accounts", {{"id", 3}}), 0);
  EXPECT_EQ(count_rows("bills"), 0);
}

// A card paid from the account holds it, whether or not its payment bill
// is switched on and whether or not the card is closed (a closed card may be
// reopened, and would then pay from nothing): at every door that checks the
// account's uses it is listed in their words, and a close or delete is
// refused with the file kept.
TEST_F(AccountCommands, ACardPaidFromTheAccountHoldsIt) {
  struct Plan {
    const char* sql;
    const char* kind;
    const char* label;
    const char* words;  // the use as the refusals name it
  };
  const Plan plans[] = {
      // The payment bill switched off.
      {R"sql(UPDATE accounts SET cc_payment_account_id = 2, cc_payment_type = 'minimum' WHERE id = 3;
            INSERT INTO bills (label, default_amount, start_month, pay_from_account_id, pay_to_account_id,
              parent_account_id, is_active) VALUES ('Visa payment', 0, '2026-01-01', 2, 3, 3, 0);)sql",
       "credit_card", "Visa", "credit card \\\"Visa\\\" (paid from)."},
      // The payment bill ended before this month (today is in June 2026).
      {R"sql(UPDATE bills SET is_active = 1, start_month = '2026-01-01', end_month = '2026-05-01';)sql", "credit_card",
       "Visa", "credit card \\\"Visa\\\" (paid from)."},
      // No payment bill at all.
      {"UPDATE accounts SET cc_payment_account_id = 2 WHERE id = 3; DELETE FROM bills;", "credit_card", "Visa",
       "credit card \\\"Visa\\\" (paid from)."},
      // A credit line reads as every other text names it.
      {"UPDATE accounts SET type = 'line_of_credit', name = 'Home line' WHERE id = 3;", "line_of_credit", "Home line",
       "credit line \\\"Home line\\\" (paid from)."},
      // The card closed through its own door, which switches its payment
      // bill off (done below).
      {R"sql(UPDATE accounts SET type = 'credit_card', name = 'Visa' WHERE id = 3;
            INSERT INTO bills (label, default_amount, start_month, pay_from_account_id, pay_to_account_id,
              parent_account_id) VALUES ('Visa payment', 0, '2026-01-01', 2, 3, 3);)sql",
       "credit_card", "Visa", "credit card \\\"Visa\\\" (paid from)."},
  };
  for (const Plan& plan : plans) {
    SCOPED_TRACE(plan.sql);
    run_script(plan.sql);
    if (&plan == std::end(plans) - 1) {
      answer("close_account", {{"accountId", 3}});
      ASSERT_EQ(answer("list_closed_accounts", json::object()).size(), 1u);
    }
    const json use = {
        {"label", plan.label}, {"kind", plan.kind}, {"role", "paid_from"}, {"month", nullptr}, {"scenario", nullptr}};
    const json usage = answer("close_account_check", {{"accountId", 2}});
    EXPECT_EQ(usage["uses"], json::array({use}));
    EXPECT_EQ(usage["can_close"], false);
    EXPECT_EQ(usage["can_delete"], false);
    const std::pair<const char*, json> refused[] = {
        {"close_account", {{"accountId", 2}}},
        {"delete_account", {{"accountId", 2}}},
        {"preview_delete", {{"body", {{"what", "account"}, {"id", 2}}}}},
    };
    for (const auto& [command, args] : refused) {
      SCOPED_TRACE(command);
      const std::string before = file_bytes();
      auto r = call(command, args);
      EXPECT_FALSE(r.ok) << r.json;
      EXPECT_NE(r.json.find(std::string("still used by ") + plan.words), std::string::npos) << r.json;
      EXPECT_TRUE(file_bytes() == before) << "the plan file changed";
    }
  }
}

// A card paid from a closed account (a plan stored so) stays closed until
// its payer is reopened: the reopen is refused naming the payer, the file kept.
TEST_F(AccountCommands, ACardPaidFromAClosedAccountIsNotReopened) {
  set_rows("accounts", {{"cc_payment_account_id", 2}, {"is_active", 0}}, {{"id", 3}});
  set_rows("accounts", {{"is_active", 0}}, {{"id", 2}});
  const std::string before = file_bytes();
  auto r = call("reopen_account", {{"accountId", 3}});
  EXPECT_FALSE(r.ok) << r.json;
  EXPECT_NE(r.json.find("\\\"Visa\\\" can't be reopened yet: the account that pays it, \\\"Savings\\\", is closed."),
            std::string::npos)
      << r.json;
  EXPECT_TRUE(file_bytes() == before) << "the plan file changed";
  EXPECT_EQ(answer("reopen_account", {{"accountId", 2}}), json(nullptr));
  EXPECT_EQ(answer("reopen_account", {{"accountId", 3}}), json(nullptr));
}

TEST_F(AccountCommands, ReopenSwitchesOnOnlyWhatTheCloseSwitchedOff) {
  // Visa's payment bill, a second payment the user had switched off and a
  // bill generated from the card.
  add_rows("bills", json::parse(R"([
      {"id": 10, "label": "Visa payment", "default_amount": 0, "start_month": "2026-01-01", "pay_to_account_id": 3,
       "parent_account_id": 3, "is_active": 1},
      {"id": 12, "label": "Extra payment", "default_amount": 50, "start_month": "2026-01-01", "pay_to_account_id": 3,
       "parent_account_id": null, "is_active": 0}
    ])"));
  add_rows("bills", json::parse(R"(
      {"id": 11, "label": "Generated", "default_amount": 0, "start_month": "2026-01-01", "pay_to_account_id": 3,
       "is_auto_generated": 1, "auto_source_account_id": 3}
    )"));
  auto active = [&] { return stored_rows("bills", {"id", "is_active"}, json::object(), {"id"}); };
  const json as_set = json::parse(R"([{"id": 10, "is_active": 1}, {"id": 11, "is_active": 1},
                                      {"id": 12, "is_active": 0}])");
  const json all_off = json::parse(R"([{"id": 10, "is_active": 0}, {"id": 11, "is_active": 0},
                                       {"id": 12, "is_active": 0}])");

  answer("close_account", {{"accountId", 3}});
  EXPECT_EQ(active(), all_off);
  answer("close_account", {{"accountId", 3}});
  answer("reopen_account", {{"accountId", 3}});
  EXPECT_EQ(active(), as_set) << "the bill switched off before the close stays off";
  answer("reopen_account", {{"accountId", 3}});
  EXPECT_EQ(active(), as_set) << "reopening an open account switches nothing on";

  // A card closed by an older release, without the record, gets all its
  // bills back as before.
  set_rows("accounts", {{"is_active", 0}}, {{"id", 3}});
  set_rows("bills", {{"is_active", 0}});
  answer("reopen_account", {{"accountId", 3}});
  EXPECT_EQ(active(), json::parse(R"([{"id": 10, "is_active": 1}, {"id": 11, "is_active": 1},
                                      {"id": 12, "is_active": 1}])"));

  // The record goes with a bill or an account deleted while it is closed.
  set_rows("bills", {{"is_active", 0}}, {{"id", 12}});
  answer("close_account", {{"accountId", 3}});
  EXPECT_EQ(answer("delete_bill", {{"billId", 11}}), json(nullptr));
  EXPECT_EQ(stored_rows("closed_account_bills", {"account_id", "bill_id"}),
            json::parse(R"([{"account_id": 3, "bill_id": null}, {"account_id": 3, "bill_id": 10}])"));
  answer("delete_account", {{"accountId", 3}});
  EXPECT_EQ(count_rows("closed_account_bills"), 0);
  EXPECT_EQ(on_file(sqlite::OpenMode::ReadOnly, [](auto& c) { return db::plan_rows::foreign_key_problems(c); }).value(),
            json::array());
}

// A file of an older release has no record of the bills a close switched
// off, and a new file has none until its first close. Only closing or
// reopening an account adds it, inside its own transaction, so any other
// write that is refused leaves the file's bytes as they were.
TEST_F(AccountCommands, OnlyCloseAndReopenAddTheirRecordToAnOlderFile) {
  auto refused = [&](std::string_view command, const json& args) {
    const std::string before = file_bytes();
    auto reply = call(command, args);
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_TRUE(file_bytes() == before) << command << ": the refused write changed the file";
  };
  const json bad_bill = {{"body", {{"label", "Gym"}, {"start_month", "2026-07"}}}};
  const auto card =
      answer("create_account", {{"body", {{"name", "Visa"}, {"type", "credit_card"}, {"cc_payment_type", "minimum"}}}});
  // As an older release left it (a new file has no record until its first
  // close either).
  run_script("DROP TABLE IF EXISTS closed_account_bills");
  refused("create_bill", bad_bill);
  refused("reopen_account", {{"accountId", 99}});

  // A close and a reopen work on such a file and keep their record.
  answer("close_account", {{"accountId", card["id"]}});
  EXPECT_EQ(stored_rows("closed_account_bills", {"account_id", "bill_id"}).size(), 2u) << "the mark and the bill";
  answer("reopen_account", {{"accountId", card["id"]}});
  EXPECT_EQ(count_rows("closed_account_bills"), 0);

  // A file of an old version: the upgrade is the write-open's, a refusal on
  // the upgraded file then changes nothing.
  std::filesystem::copy_file(std::string(MERIVANE_SOURCE_DIR) + "/db-writer/legacy/plan_v6.db", path_,
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_FALSE(call("create_bill", bad_bill).ok);
  EXPECT_EQ(schema_version(), 8);
  refused("create_bill", bad_bill);
}

// A card's or credit line's own fields are refused on an account of a type
// that does not use them, at a create and at an update alike, and nothing
// is stored; the types that use them take them, and a field sent empty or at
// the value every account rests at is no value.
TEST_F(AccountCommands, ACardsFieldsAreRefusedOnATypeThatDoesNotUseThem) {
  add_rows("accounts", json::parse(R"([
      {"id": 4, "name": "Brokerage", "type": "investment", "current_balance": 0},
      {"id": 5, "name": "Cash", "type": "other", "current_balance": 0},
      {"id": 6, "name": "HELOC", "type": "line_of_credit", "current_balance": 0}
    ])"));
  enum Users { Cards, Lines, CardsAndLines };
  const std::tuple<std::string, json, Users> fields[] = {
      {"cc_monthly_payment", 40, Cards},      {"cc_closing_day", 20, Cards},
      {"cc_payment_day", 5, Cards},           {"cc_is_autopay", true, Cards},
      {"cc_payment_type", "minimum", Cards},  {"cc_payment_account_id", 1, CardsAndLines},
      {"cc_fixed_amount", 75, CardsAndLines}, {"loc_payment_type", "interest_only", Lines},
  };
  const std::tuple<std::string, std::int64_t, std::string> types[] = {
      {"checking", 1, "checking accounts"},     {"savings", 2, "savings accounts"},
      {"investment", 4, "investment accounts"}, {"other", 5, "other accounts"},
      {"line_of_credit", 6, "credit lines"},    {"credit_card", 3, "credit cards"},
  };
  for (const auto& [key, value, users] : fields) {
    for (const auto& [type, id, these] : types) {
      const bool fits = users == Cards   ? type == "credit_card"
                        : users == Lines ? type == "line_of_credit"
                                         : type == "credit_card" || type == "line_of_credit";
      if (fits) continue;
      const std::string whom = users == Cards   ? "credit cards"
                               : users == Lines ? "credit lines"
                                                : "credit cards and credit lines";
      const std::string sentence = key + " applies only to " + whom + ", not to " + these;
      SCOPED_TRACE(key + " on " + type);
      expect_refused("create_account", {{"body", {{"name", "New"}, {"type", type}, {key, value}}}},
                     {{"code", "error"}, {"detail", "create_account: invalid: " + sentence}});
      expect_refused("update_account", {{"accountId", id}, {"body", {{key, value}}}},
                     {{"code", "error"}, {"detail", "update_account: invalid: " + sentence}});
    }
  }
  // What the account form sends for an account of any type is taken.
  const auto made = answer("create_account", {{"body",
                                               {{"name", "Joint"},
                                                {"type", "checking"},
                                                {"cc_payment_type", "full"},
                                                {"cc_is_autopay", 0},
                                                {"cc_monthly_payment", nullptr},
                                                {"cc_payment_account_id", nullptr},
                                                {"cc_fixed_amount", nullptr},
                                                {"loc_payment_type", nullptr}}}});
  EXPECT_EQ(made["cc_payment_type"], "full");
  EXPECT_TRUE(made["cc_payment_account_id"].is_null());
  EXPECT_EQ(
      answer("update_account",
             {{"accountId", 6},
              {"body", {{"loc_payment_type", "interest_only"}, {"cc_payment_account_id", 1}}}})["loc_payment_type"],
      "interest_only");
  EXPECT_EQ(answer("update_account",
                   {{"accountId", 3}, {"body", {{"cc_closing_day", 20}, {"cc_payment_day", 5}}}})["cc_closing_day"],
            20);
}

}  // namespace
}  // namespace app
