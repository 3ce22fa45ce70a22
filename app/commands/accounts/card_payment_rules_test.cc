// How a card or credit line is paid, held at every door: only its payment
// bill follows its balance or carries the payoff plan, a fixed payment is
// above 0, a mode change is one routine, and the payment bill follows the
// account's fields when it is reopened and only when they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_test_fixture.h"
#include "app/commands/plan_tables.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;
using testing_support::plan_table_rows;

// Visa owes 2000 at 18 % on its minimum and HELOC 12000 at 9 % on interest
// only, each with its payment bill and an extra payment the user typed;
// Amex pays a fixed 90 a month.
class CardPaymentRules : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    add_rows("accounts", json::parse(R"([
        {"id": 1, "name": "Checking", "type": "checking", "current_balance": 10000},
        {"id": 3, "name": "Visa", "type": "credit_card", "current_balance": 2000, "interest_rate": 0.18,
         "cc_payment_type": "minimum", "cc_payment_account_id": 1},
        {"id": 4, "name": "HELOC", "type": "line_of_credit", "current_balance": 12000, "interest_rate": 0.09,
         "loc_payment_type": "interest_only", "cc_payment_account_id": 1},
        {"id": 5, "name": "Amex", "type": "credit_card", "current_balance": 1500, "interest_rate": 0.12,
         "cc_payment_type": "fixed", "cc_fixed_amount": 90, "cc_payment_account_id": 1}
      ])"));
    add_rows("bills", json::parse(R"([
        {"id": 10, "label": "Visa payment", "default_amount": 0, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
        {"id": 11, "label": "Extra Visa payment", "default_amount": 300, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 3},
        {"id": 20, "label": "HELOC payment", "default_amount": 0, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 4, "parent_account_id": 4},
        {"id": 21, "label": "Extra HELOC payment", "default_amount": 500, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 4},
        {"id": 50, "label": "Amex payment", "default_amount": 90, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 5, "parent_account_id": 5}
      ])"));
  }

  // The projected month "YYYY-MM" (the projection runs to the month after).
  json month(const std::string& m) {
    int y = std::stoi(m.substr(0, 4));
    int mo = std::stoi(m.substr(5, 2)) + 1;
    if (mo > 12) {
      mo = 1;
      ++y;
    }
    const std::string next = std::to_string(y) + (mo < 10 ? "-0" : "-") + std::to_string(mo);
    return answer("project", {{"req", {{"start_month", m}, {"end_month", next}}}})["months"][m + "-01"];
  }
  void restore(const std::string& bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  json bill(std::int64_t id) {
    for (const auto& b : answer("list_bills", json::object())) {
      if (b["id"] == id) return b;
    }
    return nullptr;
  }

  // Every write command of the table that reads a body, called on the plan
  // as it is now with each account of `accounts` and its payment bill as the
  // command's ids (and in its body) and `body` as its body; `check` looks at the plan after
  // each call (accepted or refused), then the plan is put back.
  template <typename Check>
  void walk_body_doors(const std::vector<std::pair<std::int64_t, std::int64_t>>& accounts, const json& body,
                       Check check) {
    const std::string start = file_bytes();
    for (const auto& [name, command] : command_table()) {
      if (!opens_for_writing(command.access)) continue;
      if (std::ranges::find(command.keys, "body") == command.keys.end()) continue;
      for (const auto& [account, payment_bill] : accounts) {
        json args = json::object();
        for (const auto& key : command.keys) {
          if (key == "body") {
            // Bodies that name their record name the account or its bill.
            args[key] = body;
            args[key]["account_id"] = account;
            args[key]["bill_id"] = payment_bill;
          } else if (key == "accountId") {
            args[key] = account;
          } else if (key == "billId") {
            args[key] = payment_bill;
          } else {
            args[key] = 1;
          }
        }
        auto reply = call(name, args);
        SCOPED_TRACE(name + " " + args.dump() + " -> " + reply.json);
        check();
        restore(start);
      }
    }
  }
};

// Only the payment bill's amount is worked out from the balance: the extra
// payments pay what they say, and their amounts may be changed.
TEST_F(CardPaymentRules, OnlyTheCardsPaymentBillFollowsItsBalance) {
  // Visa: 1 % is 20, so 25 plus the month's interest 30; HELOC: the month's
  // interest, 12000 x 0.09 / 12.
  const auto june = month("2026-06");
  EXPECT_EQ(june["bills_applied"], json::parse(R"({"10": 55.0, "11": 300.0, "20": 90.0, "21": 500.0, "50": 90.0})"));

  EXPECT_EQ(bill(10)["computed_payment"], 55.0);
  EXPECT_FALSE(bill(11).contains("computed_payment")) << bill(11);
  EXPECT_EQ(bill(11)["display_amount"], 300.0);

  EXPECT_EQ(answer("update_bill", {{"billId", 11}, {"body", {{"default_amount", 350}}}})["default_amount"], 350.0);
  EXPECT_EQ(answer("update_bill", {{"billId", 21}, {"body", {{"default_amount", 450}}}})["default_amount"], 450.0);
  expect_refused("update_bill", {{"billId", 10}, {"body", {{"default_amount", 70}}}},
                 {{"code", "error"},
                  {"detail",
                   "update_bill: invalid: This payment is worked out from the card's balance. Change the card's "
                   "payment instead."}});
  EXPECT_EQ(month("2026-06")["bills_applied"]["11"], 350.0);
}

// The amount's explanation says a payment was worked out from the balance
// only for the payment bill of a card or line in a mode that follows it; an
// extra payment or a fixed one, capped at what is owed, was not.
TEST_F(CardPaymentRules, OnlyThePaymentBillIsExplainedAsWorkedOutFromTheBalance) {
  set_rows("accounts", {{"current_balance", 100}}, {{"id", 3}});
  set_rows("accounts", {{"current_balance", 40}}, {{"id", 5}});
  const auto june = month("2026-06");
  EXPECT_LT(june["bills_applied"]["11"].get<double>(), 300.0) << "the extra payment is capped";
  EXPECT_LT(june["bills_applied"]["50"].get<double>(), 90.0) << "the fixed payment is capped";
  const std::pair<int, bool> cases[] = {{10, true}, {11, false}, {20, true}, {21, false}, {50, false}};
  for (const auto& [id, worked_out] : cases) {
    SCOPED_TRACE(id);
    const json a = answer("explain_amount", {{"body", {{"item_type", "bill"}, {"id", id}, {"month", "2026-06-01"}}}});
    EXPECT_EQ(a["worked_out_from_balance"], worked_out);
  }
}

// The payoff plan steers the card's payment bill, never another bill paying
// into it: an extra payment that starts later and ends keeps paying its own
// amount on top, and the plan's amount holds every month. The plan sets that
// extra payment's 100 aside from the budget of 500 every month, so the months
// it pays come to the budget, never over it.
TEST_F(CardPaymentRules, ThePayoffPlanPaysThroughThePaymentBillOnly) {
  // Visa owes 10000: its minimum is 250, and it is not paid off in a year.
  set_rows("accounts", {{"current_balance", 10000}}, {{"id", 3}});
  set_rows("bills", {{"default_amount", 100}, {"start_month", "2026-09-01"}, {"end_month", "2026-12-01"}},
           {{"id", 11}});
  const auto plan = answer("strategy_apply", {{"body", {{"attack_order", {3}}, {"monthly_budget", 500}}}});
  EXPECT_EQ(plan["schedule_entries"], json::parse(R"([{"amount": 400.0, "bill_id": 10,
      "effective_month": "2026-06-01", "label": "Prune: attack payment"}])"));
  EXPECT_EQ(month("2026-07")["bills_applied"], json::parse(R"({"10": 400.0, "20": 90.0, "21": 500.0, "50": 90.0})"));
  EXPECT_EQ(month("2026-09")["bills_applied"]["10"], 400.0);
  EXPECT_EQ(month("2026-09")["bills_applied"]["11"], 100.0);
  EXPECT_EQ(month("2027-01")["bills_applied"]["10"], 400.0) << "after the extra payment ended";
  EXPECT_FALSE(month("2027-01")["bills_applied"].contains("11"));
}

// A card or line on "fixed" is paid an amount above 0 whatever door set it.
TEST_F(CardPaymentRules, AFixedPaymentIsAboveZeroAtEveryDoor) {
  auto check = [&] {
    for (const auto& a :
         stored_rows("accounts", {"id", "type", "cc_payment_type", "loc_payment_type", "cc_fixed_amount"})) {
      const bool fixed = (a["type"] == "credit_card" && a["cc_payment_type"] == "fixed") ||
                         (a["type"] == "line_of_credit" && a["loc_payment_type"] == "fixed");
      if (!fixed) continue;
      EXPECT_TRUE(a["cc_fixed_amount"].is_number() && a["cc_fixed_amount"].get<double>() > 0) << a;
      for (const auto& b : stored_rows("bills", {"default_amount"}, {{"parent_account_id", a["id"]}})) {
        EXPECT_GT(b["default_amount"].get<double>(), 0) << a;
      }
    }
  };
  const std::vector<std::pair<std::int64_t, std::int64_t>> accounts = {{3, 10}, {4, 20}, {5, 50}};
  const json fixed = {
      {"name", "Card"},  {"type", "credit_card"},        {"cc_payment_type", "fixed"}, {"loc_payment_type", "fixed"},
      {"mode", "fixed"}, {"confirm_wipe_schedule", true}};
  json zero = fixed;
  for (const char* key : {"cc_fixed_amount", "fixed_amount", "default_amount", "amount"}) zero[key] = 0;
  walk_body_doors(accounts, fixed, check);
  walk_body_doors(accounts, zero, check);
  json line = fixed;
  line["type"] = "line_of_credit";
  walk_body_doors({{4, 20}}, line, check);

  // The refusals, word for word, leaving the file as it was.
  expect_refusals({
      {"create_account",
       {{"body", {{"name", "Card"}, {"type", "credit_card"}, {"cc_payment_type", "fixed"}}}},
       "cc_fixed_amount required"},
      {"create_account",
       {{"body",
         {{"name", "Line"}, {"type", "line_of_credit"}, {"loc_payment_type", "fixed"}, {"cc_fixed_amount", 0}}}},
       "create_account: invalid: cc_fixed_amount must be above 0"},
      {"update_account", {{"accountId", 3}, {"body", {{"cc_payment_type", "fixed"}}}}, "cc_fixed_amount required"},
      {"update_account",
       {{"accountId", 5}, {"body", {{"cc_fixed_amount", 0}}}},
       "update_account: invalid: cc_fixed_amount must be above 0"},
      {"update_bill",
       {{"billId", 50}, {"body", {{"default_amount", 0}}}},
       "update_bill: invalid: default_amount must be above 0"},
  });
  const auto made = answer("create_account", {{"body",
                                               {{"name", "Card"},
                                                {"type", "credit_card"},
                                                {"cc_payment_type", "fixed"},
                                                {"cc_fixed_amount", 120},
                                                {"cc_payment_account_id", 1}}}});
  EXPECT_EQ(stored_rows("bills", {"default_amount", "is_active"}, {{"parent_account_id", made["id"]}}),
            json::parse(R"([{"default_amount": 120.0, "is_active": 1}])"));
}

// A card's or line's paying account is the account's fact, and its payment
// bill pays from it whichever door changes it: cleared at any door, the bill
// pays from no account, never from the one the card named before.
TEST_F(CardPaymentRules, ThePaymentBillPaysFromTheAccountsPayerAtEveryDoor) {
  auto check = [&] {
    for (const auto& a : stored_rows("accounts", {"id", "cc_payment_account_id"})) {
      for (const auto& b : stored_rows("bills", {"pay_from_account_id"}, {{"parent_account_id", a["id"]}})) {
        EXPECT_EQ(b["pay_from_account_id"], a["cc_payment_account_id"]) << a;
      }
    }
  };
  walk_body_doors({{3, 10}, {4, 20}, {5, 50}}, {{"cc_payment_account_id", nullptr}, {"pay_from_account_id", nullptr}},
                  check);

  const auto payers = [&] {
    return json::array({stored_rows("accounts", {"id", "cc_payment_account_id"}, json::object(), {"id"}),
                        stored_rows("bills", {"id", "pay_from_account_id"}, json::object(), {"id"})});
  };
  const std::string start = file_bytes();
  // Through the account, through its payment bill, and on a closed card
  // that is then reopened.
  EXPECT_TRUE(answer("update_account",
                     {{"accountId", 3}, {"body", {{"cc_payment_account_id", nullptr}}}})["cc_payment_account_id"]
                  .is_null());
  EXPECT_TRUE(
      answer("update_bill", {{"billId", 20}, {"body", {{"pay_from_account_id", nullptr}}}})["pay_from_account_id"]
          .is_null());
  set_rows("accounts", {{"current_balance", 0}}, {{"id", 5}});
  answer("close_account", {{"accountId", 5}});
  answer("update_account", {{"accountId", 5}, {"body", {{"cc_payment_account_id", nullptr}}}});
  answer("reopen_account", {{"accountId", 5}});
  EXPECT_EQ(payers(), json::parse(R"([
      [{"id": 1, "cc_payment_account_id": null}, {"id": 3, "cc_payment_account_id": null},
       {"id": 4, "cc_payment_account_id": null}, {"id": 5, "cc_payment_account_id": null}],
      [{"id": 10, "pay_from_account_id": null}, {"id": 11, "pay_from_account_id": 1},
       {"id": 20, "pay_from_account_id": null}, {"id": 21, "pay_from_account_id": 1},
       {"id": 50, "pay_from_account_id": null}]])"));
  // Another paying account may be named, and the bill follows it; a card or
  // line may not pay itself, nor a bill the account it pays from.
  restore(start);
  add_rows("accounts", json::parse(R"({"id": 2, "name": "Savings", "type": "savings", "current_balance": 500})"));
  EXPECT_EQ(
      answer("update_account", {{"accountId", 3}, {"body", {{"cc_payment_account_id", 2}}}})["cc_payment_account_id"],
      2);
  EXPECT_EQ(stored_rows("bills", {"pay_from_account_id"}, {{"id", 10}}),
            json::parse(R"([{"pay_from_account_id": 2}])"));
  const std::string two = " and the account that pays it must be two different accounts.";
  const std::string bill = "The account paid from and the account paid to must be two different accounts.";
  expect_refusals({
      {"update_account",
       {{"accountId", 3}, {"body", {{"cc_payment_account_id", 3}}}},
       "update_account: invalid: A card" + two},
      {"update_account",
       {{"accountId", 4}, {"body", {{"cc_payment_account_id", 4}}}},
       "update_account: invalid: A credit line" + two},
      {"update_bill", {{"billId", 10}, {"body", {{"pay_from_account_id", 3}}}}, "update_bill: invalid: " + bill},
      {"update_bill", {{"billId", 11}, {"body", {{"pay_to_account_id", 1}}}}, "update_bill: invalid: " + bill},
  });
}

// A mode change through an account edit is the mode command's change: the
// payment bill's schedule reset and a payoff plan paying the card dropped,
// or, while that would remove scheduled payments, a refusal that names the
// mode command.
TEST_F(CardPaymentRules, AModeChangeIsOneRoutineAtEveryDoor) {
  answer("strategy_apply", {{"body", {{"attack_order", {3, 5}}, {"monthly_budget", 600}}}});
  auto check = [&] {
    const auto visa = stored_rows("accounts", {"cc_payment_type"}, {{"id", 3}});
    if (visa.at(0)["cc_payment_type"] == "minimum") return;
    EXPECT_EQ(count_rows("strategy_config"), 0);
    for (const auto& c : stored_rows("amount_changes", {"item_id", "effective_month", "kind", "source"})) {
      if (c["effective_month"].get<std::string>() < "2026-06-01") continue;
      EXPECT_EQ(c["kind"], "resume") << c;
    }
  };
  walk_body_doors({{3, 10}},
                  {{"cc_payment_type", "full"},
                   {"mode", "full"},
                   {"loc_payment_type", "fixed"},
                   {"confirm_wipe_schedule", true},
                   {"name", "Visa"},
                   {"type", "credit_card"}},
                  check);

  expect_refused("update_account", {{"accountId", 3}, {"body", {{"cc_payment_type", "full"}}}},
                 {{"code", "error"},
                  {"detail",
                   "update_account: invalid: 1 scheduled payment change(s) would be removed by this mode switch; "
                   "change the payment mode on its own (cc_set_mode), which asks before removing them"}});

  // With nothing scheduled the edit runs the change: the line now paid a
  // fixed 200 through its payment bill, switched on again after a user
  // switched it off.
  set_rows("bills", {{"is_active", 0}}, {{"id", 20}});
  const auto line =
      answer("update_account", {{"accountId", 4}, {"body", {{"loc_payment_type", "fixed"}, {"cc_fixed_amount", 200}}}});
  EXPECT_EQ(line["loc_payment_type"], "fixed");
  EXPECT_EQ(stored_rows("bills", {"default_amount", "is_active"}, {{"id", 20}}),
            json::parse(R"([{"default_amount": 200.0, "is_active": 1}])"));
  EXPECT_EQ(month("2026-07")["bills_applied"]["20"], 200.0);
}

// A reopened account is paid as its fields say now, and an edit that leaves
// the payment fields alone leaves the bills alone.
TEST_F(CardPaymentRules, ThePaymentBillFollowsTheFieldsOnlyWhenTheyChangeOrTheAccountReopens) {
  // A line paid through bills of the user's own, closed, then stored as paid
  // its interest (by an older release: the doors refuse a closed account's
  // new payment mode).
  add_rows("accounts", json::parse(R"({"id": 6, "name": "Old line", "type": "line_of_credit",
      "current_balance": 0, "interest_rate": 0.12, "loc_payment_type": null, "cc_payment_account_id": 1})"));
  answer("close_account", {{"accountId", 6}});
  set_rows("accounts", {{"current_balance", 5000}, {"loc_payment_type", "interest_only"}}, {{"id", 6}});
  EXPECT_EQ(answer("reopen_account", {{"accountId", 6}}), json(nullptr));
  EXPECT_EQ(month("2026-07")["bills_applied"]["51"], 50.0) << "the line's new payment bill pays its interest";
  EXPECT_EQ(stored_rows("bills", {"id", "is_active"}, {{"parent_account_id", 6}}),
            json::parse(R"([{"id": 51, "is_active": 1}])"));

  // Visa's payment bill deleted: a notes edit brings nothing back; a change
  // of its payment does.
  answer("delete_bill", {{"billId", 10}});
  answer("update_account", {{"accountId", 3}, {"body", {{"notes", "kept in the drawer"}, {"name", "Visa"}}}});
  EXPECT_EQ(count_rows("bills", {{"parent_account_id", 3}}), 0);
  answer("update_account", {{"accountId", 3}, {"body", {{"cc_payment_account_id", 1}, {"cc_monthly_payment", 80}}}});
  EXPECT_EQ(count_rows("bills", {{"parent_account_id", 3}}), 1);
}

}  // namespace
}  // namespace app
