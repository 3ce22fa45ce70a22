#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/command_test_fixture.h"
#include "app/commands/plan_tables.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;
using testing_support::plan_table_rows;

// The bills of a month of the forecast paying into each card, summed.
std::map<std::int64_t, double> paid_into(const json& bills, const json& month) {
  std::map<std::int64_t, double> out;
  for (const auto& bill : bills) {
    if (bill["pay_to_account_id"].is_null()) continue;
    auto it = month["bills_applied"].find(std::to_string(bill["id"].get<std::int64_t>()));
    if (it != month["bills_applied"].end()) out[bill["pay_to_account_id"]] += it->get<double>();
  }
  return out;
}

// Three cards without interest, each paid 25 a month by its own bill unless
// the plan says otherwise: Big owes 1000, Small 100, Large 2000.
class StrategyCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    add_rows("accounts", json::parse(R"([
        {"id": 1, "name": "Checking", "type": "checking", "current_balance": 100000, "interest_rate": null,
         "cc_payment_type": "full"},
        {"id": 3, "name": "Big", "type": "credit_card", "current_balance": 1000, "interest_rate": 0,
         "cc_payment_type": "minimum"},
        {"id": 5, "name": "Small", "type": "credit_card", "current_balance": 100, "interest_rate": 0,
         "cc_payment_type": "minimum"},
        {"id": 6, "name": "Large", "type": "credit_card", "current_balance": 2000, "interest_rate": 0,
         "cc_payment_type": "minimum"},
        {"id": 7, "name": "Paid in full", "type": "credit_card", "current_balance": 300, "interest_rate": 0,
         "cc_payment_type": "full"}
      ])"));
    add_rows("bills", json::parse(R"([
        {"id": 30, "label": "Big payment", "default_amount": 25, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
        {"id": 50, "label": "Small payment", "default_amount": 25, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 5, "parent_account_id": 5},
        {"id": 60, "label": "Large payment", "default_amount": 25, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 6, "parent_account_id": 6},
        {"id": 70, "label": "Full payment", "default_amount": 0, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 7, "parent_account_id": 7}
      ])"));
  }
  // Applies a plan of `order` with `budget` and walks the forecast's months up
  // to its debt-free month: in each the cards are paid the budget, or what
  // the plan names among its months paying less, never more. Answers what
  // each month paid them.
  std::map<std::string, double> apply_and_walk(double budget, const std::vector<std::int64_t>& order) {
    const auto plan =
        answer("strategy_apply",
               {{"body", {{"attack_order", order}, {"monthly_budget", budget}, {"confirm_replace_schedule", true}}}});
    std::map<std::string, double> below;
    for (const auto& m : plan["months_below_budget"]) below[m["month"]] = m["paid"];
    std::map<std::string, double> paid;
    EXPECT_TRUE(plan["debt_free_month"].is_string()) << plan.dump();
    if (!plan["debt_free_month"].is_string()) return paid;
    const auto bills = answer("list_bills", json::object());
    const auto months = answer("project", {{"req", json::object()}})["months"];
    for (const auto& [month, m] : months.items()) {
      if (month > plan["debt_free_month"].get<std::string>()) break;
      double total = 0;
      for (const auto& [id, amount] : paid_into(bills, m)) {
        if (std::ranges::find(order, id) != order.end()) total += amount;
      }
      EXPECT_NEAR(total, below.contains(month) ? below[month] : budget, 0.001) << month;
      EXPECT_LE(total, budget + 0.001) << month;
      paid[month] = total;
    }
    EXPECT_GT(paid.size(), 2u);
    return paid;
  }
  json prune_rows() {
    return stored_rows("amount_changes", {"item_id", "effective_month", "value", "label"}, {{"source", "prune"}},
                       {"id"});
  }
};

TEST_F(StrategyCommands, RefusalsNameTheirCauseAndChangeNothing) {
  set_rows("accounts", {{"is_active", 0}}, {{"id", 6}});
  const std::string not_eligible =
      "invalid: One or more account IDs are not valid Prune-eligible CCs (active, minimum/fixed mode \u2014 not "
      "pay-in-full \u2014 with a payment bill)";
  struct Case {
    const char* command;
    json body;
    std::string detail;
    std::string code = "error";
  };
  const Case cases[] = {
      {"strategy_preview", json::object(), "attack_order required"},
      {"strategy_preview", "x", "body must be an object"},
      {"strategy_preview", {{"attack_order", "3,5"}}, "attack_order must be a list"},
      {"strategy_apply", {{"attack_order", {{"0", 3}}}}, "attack_order must be a list"},
      {"strategy_apply", {{"attack_order", json::array()}}, "attack_order required"},
      {"strategy_preview", {{"attack_order", {3, "5"}}}, "attack_order must be integers"},
      {"strategy_apply", {{"attack_order", {3, 2.0}}}, "attack_order must be integers"},
      // 2^53 + 1 would come back to the page as another card's id.
      {"strategy_apply", {{"attack_order", {3, json::parse("9007199254740993")}}}, "attack_order must be integers"},
      // A card named twice would have its minimum paid twice: refused, not
      // dropped, at the preview as at the save.
      {"strategy_apply", {{"attack_order", {3, 3, 5, 3}}}, "attack_order names card 3 twice"},
      {"strategy_apply", {{"attack_order", {3, 5, 6, 5}}, {"monthly_budget", 300}}, "attack_order names card 5 twice"},
      {"strategy_preview", {{"attack_order", {5, 5}}}, "attack_order names card 5 twice"},
      {"strategy_preview", {{"attack_order", {3, 1}}}, "strategy_preview: " + not_eligible},
      {"strategy_preview", {{"attack_order", {7}}}, "strategy_preview: " + not_eligible},
      {"strategy_apply", {{"attack_order", {3, 6}}}, "strategy_apply: " + not_eligible},
      // The confirmation is a yes or no: 0, 1, false or true.
      {"strategy_apply",
       {{"attack_order", {3, 5}}, {"confirm_replace_schedule", "true"}},
       "confirm_replace_schedule must be true or false"},
      {"strategy_apply",
       {{"attack_order", {3, 5}}, {"confirm_replace_schedule", 2}},
       "confirm_replace_schedule must be true or false"},
      {"strategy_preview",
       {{"attack_order", {3, 5}}, {"monthly_budget", 10}},
       "strategy_preview: invalid: monthly budget $10.00 is below the cards' combined minimum payments $50.00",
       "budget_below_minimum"},
      {"strategy_apply",
       {{"attack_order", {3, 5}}, {"monthly_budget", 49.99}},
       "strategy_apply: invalid: monthly budget $49.99 is below the cards' combined minimum payments $50.00",
       "budget_below_minimum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.body.dump());
    const auto before = plan_table_rows(path_);
    auto r = call(c.command, {{"body", c.body}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)), json({{"code", c.code}, {"detail", c.detail}}));
    EXPECT_EQ(plan_table_rows(path_), before);
  }
}

TEST_F(StrategyCommands, PreviewMeasuresTheCascadesAndKeepsNothing) {
  const auto before = plan_table_rows(path_);
  auto plan = answer("strategy_preview", {{"body", {{"attack_order", {3, 5, 6}}, {"monthly_budget", 300}}}});
  EXPECT_EQ(plan_table_rows(path_), before);
  // Big and Small are both paid off in September: Big, first in the order,
  // cascades first (to Small, the first card left, though it is paid off
  // too); Small's own cascade then goes to Large.
  EXPECT_EQ(plan["schedule_entries"], json::parse(R"([
      {"bill_id": 30, "effective_month": "2026-06-01", "amount": 250.0, "label": "Prune: attack payment"},
      {"bill_id": 50, "effective_month": "2026-10-01", "amount": 275.0, "label": "Cascade: Big paid off"},
      {"bill_id": 60, "effective_month": "2026-10-01", "amount": 300.0, "label": "Cascade: Small paid off"}])"));
  json months = json::array();
  for (const auto& card : plan["attack_order"]) months.push_back({card["acct_id"], card["payoff_month"]});
  EXPECT_EQ(months, json::parse(R"([[3, "2026-09-01"], [5, "2026-09-01"], [6, "2027-04-01"]])"));
  EXPECT_EQ(plan["debt_free_month"], "2027-04-01");
  EXPECT_EQ(plan["monthly_budget"], 300.0);
  EXPECT_EQ(plan["total_interest"], 0.0);
  EXPECT_EQ(plan["attack_order"][0],
            json::parse(R"({"acct_id": 3, "name": "Big", "balance": 1000.0, "min_payment": 25.0, "apr": 0.0,
                            "payoff_month": "2026-09-01", "payoff_in_months": 3})"));
}

// The interest of a plan is what the forecast charges the cards as interest:
// a purchase charged to a card adds to what it owes, and is no interest. The
// cards here charge none, so the plan's interest stays 0 whatever is bought
// on them; with interest, it is the forecast's own, month by month.
TEST_F(StrategyCommands, APurchaseChargedToACardIsNoInterest) {
  add_rows("one_time_expenses", json::parse(R"([
      {"label": "New TV", "amount": 600, "planned_month": "2026-06-01", "pay_from_account_id": 3},
      {"label": "Sofa", "amount": 250, "planned_month": "2026-09-01", "pay_from_account_id": 6}
    ])"));
  const json body = {{"body", {{"attack_order", {3, 5, 6}}, {"monthly_budget", 300}}}};
  EXPECT_EQ(answer("strategy_preview", body)["total_interest"], 0.0);

  set_rows("accounts", {{"interest_rate", 0.2}}, {{"id", 3}});
  auto plan = answer("strategy_preview", body);
  answer("strategy_apply",
         {{"body", {{"attack_order", {3, 5, 6}}, {"monthly_budget", 300}, {"confirm_replace_schedule", true}}}});
  double charged = 0.0;
  for (std::string month = "2026-06-01"; month <= plan["debt_free_month"].get<std::string>();) {
    auto view = answer("this_month", {{"month", month}});
    for (const auto& [id, account] : view["accounts"].items()) {
      if (id != "1") charged -= account["interest"].get<double>();
    }
    const int y = std::stoi(month.substr(0, 4));
    const int m = std::stoi(month.substr(5, 2));
    month = fmt::format("{:04}-{:02}-01", m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1);
  }
  EXPECT_GT(charged, 0.0);
  EXPECT_NEAR(plan["total_interest"].get<double>(), charged, 0.005);
}

TEST_F(StrategyCommands, ACardPaidOffBeforeTheTargetCascadesToTheTarget) {
  set_rows("accounts", {{"current_balance", 50}}, {{"id", 5}});
  auto plan = answer("strategy_preview", {{"body", {{"attack_order", {3, 5}}}}});
  EXPECT_EQ(plan["monthly_budget"], 50.0) << "no budget given: the sum of the minimums";
  EXPECT_EQ(plan["schedule_entries"], json::parse(R"([
      {"bill_id": 30, "effective_month": "2026-06-01", "amount": 25.0, "label": "Prune: attack payment"},
      {"bill_id": 30, "effective_month": "2026-08-01", "amount": 50.0, "label": "Cascade: Small paid off"}])"));
}

// A card's minimum at half a cent is the forecast's own cents: the attack
// payment and the other cards' minimums add up to the budget in the plan's
// first month, never a cent over it.
TEST_F(StrategyCommands, TheFirstMonthPaysTheBudgetToTheCent) {
  for (double balance : {2500.5, 4100.5, 9630.5, 12345.5}) {
    SCOPED_TRACE(balance);
    set_rows("accounts", {{"current_balance", balance}, {"interest_rate", 0.0}}, {{"id", 5}});
    answer("strategy_apply",
           {{"body", {{"attack_order", {3, 5}}, {"monthly_budget", 600}, {"confirm_replace_schedule", true}}}});
    auto month = answer("project", {{"req", json::object()}})["months"]["2026-06-01"]["bills_applied"];
    EXPECT_DOUBLE_EQ(month["30"].get<double>() + month["50"].get<double>(), 600.0) << month.dump();
    answer("strategy_clear", json::object());
  }
}

// The plan says in which months it pays the cards less than the budget, and
// what it pays them: here the last month, whose payment is only what Large
// still owes; Big and Small are paid off with whole payments in September.
// With Small owing 90 its last payment, in September, is 15 short of its
// minimum, and the money it frees waits for October.
TEST_F(StrategyCommands, ThePlanNamesTheMonthsItPaysLessThanTheBudget) {
  auto plan = answer("strategy_preview", {{"body", {{"attack_order", {3, 5, 6}}, {"monthly_budget", 300}}}});
  SCOPED_TRACE(plan["months_below_budget"].dump());
  std::map<std::string, double> below;
  for (const auto& m : plan["months_below_budget"]) below[m["month"]] = m["paid"];
  EXPECT_EQ(below, (std::map<std::string, double>{{"2027-04-01", 100.0}}));
  set_rows("accounts", {{"current_balance", 90}}, {{"id", 5}});
  plan = answer("strategy_preview", {{"body", {{"attack_order", {3, 5, 6}}, {"monthly_budget", 300}}}});
  below.clear();
  for (const auto& m : plan["months_below_budget"]) below[m["month"]] = m["paid"];
  ASSERT_TRUE(below.contains("2026-09-01")) << plan.dump();
  EXPECT_EQ(below["2026-09-01"], 290.0);
  for (const auto& [month, paid] : below) EXPECT_LT(paid, 300.0) << month;
  EXPECT_LE(below.rbegin()->first, plan["debt_free_month"].get<std::string>());
}

// Big's payment bill deleted, Big paid by two bills of 100 and 200 instead,
// and an extra 50 a month into Large and 10 into Small beside their payment
// bills (Small's goes on once Small is paid off).
class CardsPaidByOtherBills : public StrategyCommands {
 protected:
  void SetUp() override {
    StrategyCommands::SetUp();
    add_rows("bills", json::parse(R"([
        {"id": 31, "label": "Big by hand", "default_amount": 100, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 3},
        {"id": 32, "label": "Big by hand too", "default_amount": 200, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 3},
        {"id": 61, "label": "Large extra", "default_amount": 50, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 6},
        {"id": 51, "label": "Small extra", "default_amount": 10, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 5}
      ])"));
    answer("delete_bill", {{"billId", 30}});
  }
};

// The cards a plan can take, each with what the forecast pays into it (every
// bill into it) as its payment and its minimum, its payoff month, and the
// recommended order with reasons.
TEST_F(CardsPaidByOtherBills, CardsAreAnsweredWithTheForecastsPaymentsAndOrder) {
  const auto before = plan_table_rows(path_);
  auto cards = answer("strategy_cards", json::object());
  EXPECT_EQ(plan_table_rows(path_), before);
  auto months = answer("project", {{"req", json::object()}})["months"];
  const auto paid = paid_into(answer("list_bills", json::object()), months["2026-06-01"]);
  std::vector<std::int64_t> ids;
  double minimums = 0;
  for (const auto& c : cards["cards"]) {
    SCOPED_TRACE(c.dump());
    ids.push_back(c["acct_id"]);
    EXPECT_EQ(c["payment"], paid.at(c["acct_id"])) << "what the forecast pays it this month";
    EXPECT_EQ(c["payment_month"], "2026-06-01");
    EXPECT_EQ(c["in_plan"], c["acct_id"] != 3) << "Big has no payment bill for a plan to steer";
    if (c["in_plan"] == true) {
      EXPECT_EQ(c["min_payment"], c["payment"]) << "its minimum and every other bill into it";
      minimums += c["min_payment"].get<double>();
    }
    std::string paid_off;
    for (const auto& [month, m] : months.items()) {
      if (m["account_balances"][std::to_string(c["acct_id"].get<int>())].get<double>() >= 0) {
        paid_off = month;
        break;
      }
    }
    EXPECT_EQ(c["payoff_month"], paid_off);
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{6, 3, 5}))
      << "largest balance first, Big without its payment bill listed, the card paid in full left out";
  EXPECT_EQ(cards["cards"][1]["payment"], 300.0) << "Big: its two bills";
  EXPECT_EQ(cards["cards"][0]["payment"], 75.0) << "Large: its payment bill and its extra bill";
  EXPECT_EQ(cards["budget"], minimums);
  // Without interest every order is charged nothing: of the orders debt-free
  // soonest the first tried stands, and its reason claims nothing the
  // figures do not show.
  ASSERT_EQ(cards["recommended"].size(), 2u) << "the cards a plan can take";
  EXPECT_EQ(cards["recommended"][1]["reason"], "attacked last \u2014 will receive the full cascaded budget");
  EXPECT_EQ(cards["searched"], true);
}

// With Large switched off, Small is the plan's only card, but Big is shown
// beside it: Small is the only card in the plan, not the only card.
TEST_F(CardsPaidByOtherBills, ALoneCardBesideACardOutOfThePlanIsTheOnlyOneInThePlan) {
  set_rows("accounts", {{"is_active", 0}}, {{"id", 6}});
  const auto cards = answer("strategy_cards", json::object());
  ASSERT_EQ(cards["cards"].size(), 2u) << cards.dump();
  ASSERT_EQ(cards["recommended"].size(), 1u) << cards.dump();
  EXPECT_EQ(cards["recommended"][0]["acct_id"], 5);
  EXPECT_EQ(cards["recommended"][0]["reason"], "the only card in the plan \u2014 the whole budget pays it down");
}

// A plan of these cards with no budget is made with `strategy_cards`'s
// budget and minimums, and a plan of any budget pays the cards that budget in
// its first month, and in every month up to the last payoff either the
// budget or what it names among the months paying less.
TEST_F(CardsPaidByOtherBills, ThePlanPaysTheForecastsMinimumsAndItsBudget) {
  const auto cards = answer("strategy_cards", json::object());
  const auto plan = answer("strategy_preview", {{"body", {{"attack_order", {5, 6}}}}});
  EXPECT_EQ(plan["monthly_budget"], cards["budget"]);
  for (const auto& c : plan["attack_order"]) {
    for (const auto& listed : cards["cards"]) {
      if (listed["acct_id"] == c["acct_id"]) {
        EXPECT_EQ(c["min_payment"], listed["min_payment"]) << c.dump();
      }
    }
  }

  // 150: Small, attacked, is not paid off in the first month.
  for (double budget : {cards["budget"].get<double>(), 150.0}) {
    SCOPED_TRACE(budget);
    const auto months = apply_and_walk(budget, {5, 6});
    EXPECT_NEAR(months.at("2026-06-01"), budget, 0.001) << "the first month pays the budget";
    answer("strategy_clear", json::object());
  }
}

// Bills into the cards beside their payment bills that do not pay alike every
// month: 40 into Small from August on, 90 into Large every three months from
// July, and 20 into Big this month and the next only.
class CardsPaidSomeMonths : public StrategyCommands {
 protected:
  void SetUp() override {
    StrategyCommands::SetUp();
    add_rows("bills", json::parse(R"([
        {"id": 51, "label": "Small from August", "default_amount": 40, "start_month": "2026-08-01",
         "pay_from_account_id": 1, "pay_to_account_id": 5},
        {"id": 61, "label": "Large each quarter", "default_amount": 90, "frequency": "quarterly",
         "start_month": "2026-07-01", "pay_from_account_id": 1, "pay_to_account_id": 6},
        {"id": 31, "label": "Big for two months", "default_amount": 20, "start_month": "2026-06-01",
         "end_month": "2026-07-01", "pay_from_account_id": 1, "pay_to_account_id": 3}
      ])"));
  }
};

// A plan counts each card's other bills at the most the forecast pays them in
// a month, whenever that is: in no month up to the last payoff do the cards
// get more than the budget, and every month they get less is named. The
// cards' list says when the forecast is debt-free, which once the plan is
// applied is the plan's own month.
TEST_F(CardsPaidSomeMonths, NoMonthOfThePlanPaysMoreThanTheBudget) {
  const auto cards = answer("strategy_cards", json::object());
  std::map<std::int64_t, double> minimum;
  for (const auto& c : cards["cards"]) minimum[c["acct_id"]] = c["min_payment"];
  // Each card's minimum with its other bills at the most the forecast pays
  // them: Small's bill from August pays only the 25 Small still owes then.
  EXPECT_EQ(minimum, (std::map<std::int64_t, double>{{3, 45.0}, {5, 50.0}, {6, 115.0}}));
  for (double budget : {cards["budget"].get<double>(), 400.0}) {
    SCOPED_TRACE(budget);
    const auto months = apply_and_walk(budget, {5, 3, 6});
    EXPECT_LT(months.at("2026-06-01"), budget) << "Small's and Large's bills do not pay yet";
    const auto applied = answer("strategy_cards", json::object());
    EXPECT_EQ(applied["debt_free_month"], answer("get_strategy_config", json::object())["debt_free_month"]);
    answer("strategy_clear", json::object());
  }
}

// Two cards whose two orders are debt-free in the same month: the order
// recommended is the one charged less interest, on the plan's own figures,
// and the first card's reason is true of them.
TEST_F(StrategyCommands, ATieOnTheMonthIsBrokenByTheInterest) {
  set_rows("accounts", {{"is_active", 0}}, {{"id", 6}});
  // Big owes 500 without interest and is paid a fixed 50; Small owes 400 at
  // 30 % on its minimum, which shrinks as it is paid off unless it is attacked.
  set_rows("accounts", {{"cc_payment_type", "fixed"}, {"cc_fixed_amount", 50}, {"current_balance", 500}}, {{"id", 3}});
  set_rows("bills", {{"default_amount", 50}}, {{"id", 30}});
  set_rows("accounts", {{"current_balance", 400}, {"interest_rate", 0.3}}, {{"id", 5}});
  const auto cards = answer("strategy_cards", json::object());
  ASSERT_EQ(cards["recommended"].size(), 2u) << cards.dump();
  const std::int64_t first = cards["recommended"][0]["acct_id"];
  const std::int64_t second = cards["recommended"][1]["acct_id"];
  const auto chosen = answer("strategy_preview", {{"body", {{"attack_order", {first, second}}}}});
  const auto other = answer("strategy_preview", {{"body", {{"attack_order", {second, first}}}}});
  ASSERT_EQ(chosen["debt_free_month"], other["debt_free_month"]) << "the fixture's two orders tie on the month";
  EXPECT_LT(chosen["total_interest"].get<double>(), other["total_interest"].get<double>()) << chosen.dump() << "\n"
                                                                                           << other.dump();
  EXPECT_EQ(first, 5) << "the costly card first, though Big has the larger balance";
  EXPECT_EQ(cards["recommended"][0]["reason"],
            "smallest balance \u2014 clears fastest, freeing payment for the next card");
}

// What the cards answer says of the cards left, step by step: a card alone
// frees no payment for a next card, and with no card to plan the answer says
// why, true of the cards there are.
TEST_F(StrategyCommands, TheAnswerSaysWhatIsTrueOfTheCardsLeft) {
  struct Step {
    const char* what;
    json account;  // the values set
    std::int64_t id;
    json nothing_to_plan;
    std::string first_reason;
  };
  const std::vector<Step> steps = {
      {"", {{"is_active", 0}}, 3, nullptr, ""},  // Big switched off
      {"Large switched off: Small alone",
       {{"is_active", 0}},
       6,
       nullptr,
       "the only card \u2014 the whole budget pays it down"},
      {"Small owes nothing beside the card paid in full",
       {{"current_balance", 0}},
       5,
       "paid_in_full_or_nothing_owed",
       ""},
      {"the card paid in full switched off", {{"is_active", 0}}, 7, "nothing_owed", ""},
      {"", {{"is_active", 1}}, 7, nullptr, ""},  // a step without a check of its own
      {"only the card paid in full", {{"is_active", 0}}, 5, "paid_in_full", ""},
      {"no card at all, a credit line with its payment bill beside none", {{"is_active", 0}}, 7, "no_card", ""},
  };
  add_rows("accounts", json::parse(R"([{"id": 8, "name": "Line", "type": "line_of_credit",
      "current_balance": 500, "interest_rate": 0.1, "loc_payment_type": "fixed", "cc_fixed_amount": 50}])"));
  add_rows("bills", json::parse(R"([{"id": 80, "label": "Line payment", "default_amount": 50,
      "start_month": "2026-01-01", "pay_from_account_id": 1, "pay_to_account_id": 8, "parent_account_id": 8}])"));
  for (const Step& step : steps) {
    set_rows("accounts", step.account, {{"id", step.id}});
    if (*step.what == '\0') continue;
    SCOPED_TRACE(step.what);
    const auto cards = answer("strategy_cards", json::object());
    EXPECT_EQ(cards["nothing_to_plan"], step.nothing_to_plan) << cards.dump();
    if (step.first_reason.empty()) {
      EXPECT_TRUE(cards["recommended"].empty()) << cards.dump();
    } else {
      ASSERT_FALSE(cards["recommended"].empty()) << cards.dump();
      EXPECT_EQ(cards["recommended"][0]["reason"].get<std::string>().rfind(step.first_reason, 0), 0u) << cards.dump();
    }
  }
  // A card again, but with its payment bill deleted: it has no payment bill.
  set_rows("accounts", {{"is_active", 1}}, {{"id", 7}});
  answer("delete_bill", {{"billId", 70}});
  EXPECT_EQ(answer("strategy_cards", json::object())["nothing_to_plan"], "no_payment_bill");
}

// A payment set for one month alone is said to hold for that month only; a
// standing change, or a one-month change of a later month, is not.
TEST_F(StrategyCommands, APaymentSetForOneMonthIsSaidToHoldForThatMonthOnly) {
  auto set = [&](const char* command, std::int64_t bill, const char* month, double amount) {
    answer(command, {{"body", {{"bill_id", bill}, {"effective_month", month}, {"amount", amount}}}});
  };
  set("set_month_override", 50, "2026-06", 60);    // Small, this month only
  set("create_bill_schedule", 30, "2026-06", 80);  // Big, from this month on
  set("set_month_override", 60, "2026-08", 90);    // Large, in August only
  struct Expected {
    std::int64_t id;
    double payment;
    bool month_only;
  };
  const Expected expected[] = {{5, 60, true}, {3, 80, false}, {6, 25, false}};
  const auto cards = answer("strategy_cards", json::object())["cards"];
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    auto c = std::ranges::find_if(cards, [&](const json& card) { return card["acct_id"] == e.id; });
    ASSERT_NE(c, cards.end()) << cards.dump();
    EXPECT_EQ((*c)["payment"], e.payment) << c->dump();
    EXPECT_EQ((*c)["payment_month"], "2026-06-01") << c->dump();
    EXPECT_EQ(c->value("payment_month_only", json(nullptr)), e.month_only) << c->dump();
  }
}

// A repeated card is never counted twice: the order naming it once is
// planned with the budget less each minimum once, and one naming it again is
// refused with the stored plan kept.
// Large owes 6,000 at 18 % and Small 400 at 26 %, both paid their minimum;
// Big owes 1,500 at 22 %, paid a fixed 100. Attacking Large first, Big and
// Small are paid off in the same last month.
class CardsClearedTogether : public StrategyCommands {
 protected:
  void SetUp() override {
    StrategyCommands::SetUp();
    set_rows("accounts", {{"current_balance", 6000}, {"interest_rate", 0.18}}, {{"id", 6}});
    set_rows("accounts", {{"current_balance", 400}, {"interest_rate", 0.26}}, {{"id", 5}});
    set_rows(
        "accounts",
        {{"cc_payment_type", "fixed"}, {"cc_fixed_amount", 100}, {"current_balance", 1500}, {"interest_rate", 0.22}},
        {{"id", 3}});
    set_rows("bills", {{"default_amount", 100}}, {{"id", 30}});
  }
};

// Cards paid off in one month leave the cascade together: none is paid a
// cascade payment after its payoff, and nothing is scheduled past the
// debt-free month.
TEST_F(CardsClearedTogether, NoChangeIsScheduledAfterTheDebtFreeMonth) {
  const auto plan = answer("strategy_preview", {{"body", {{"attack_order", {6, 3, 5}}, {"monthly_budget", 600}}}});
  ASSERT_TRUE(plan["debt_free_month"].is_string()) << plan.dump();
  std::map<std::int64_t, std::string> payoff;
  for (const auto& c : plan["attack_order"]) payoff[c["acct_id"]] = c["payoff_month"];
  EXPECT_EQ(payoff[3], payoff[5]) << "the fixture's last two cards clear in one month: " << plan.dump();
  for (const auto& e : plan["schedule_entries"]) {
    EXPECT_LE(e["effective_month"].get<std::string>(), plan["debt_free_month"].get<std::string>()) << e.dump();
  }
}

// The order recommended for a budget is debt-free soonest at that budget of
// every order previewed at it, with the least interest of those.
TEST_F(CardsClearedTogether, TheOrderIsRecommendedForTheBudgetAsked) {
  const auto cards = answer("strategy_cards", {{"monthly_budget", 600}});
  std::vector<std::int64_t> recommended;
  for (const auto& r : cards["recommended"]) recommended.push_back(r["acct_id"]);
  ASSERT_EQ(recommended.size(), 3u) << cards.dump();
  std::vector<std::int64_t> order{3, 5, 6};
  std::string soonest = "9999";
  double least = 1e300;
  json chosen;
  do {
    const auto plan = answer("strategy_preview", {{"body", {{"attack_order", order}, {"monthly_budget", 600}}}});
    const std::string month = plan["debt_free_month"];
    const double interest = plan["total_interest"];
    if (month < soonest || (month == soonest && interest < least)) {
      soonest = month;
      least = interest;
    }
    if (order == recommended) chosen = plan;
  } while (std::ranges::next_permutation(order).found);
  EXPECT_EQ(chosen["debt_free_month"], soonest) << fmt::format("{}", fmt::join(recommended, ","));
  EXPECT_NEAR(chosen["total_interest"].get<double>(), least, 0.005) << fmt::format("{}", fmt::join(recommended, ","));
}

// The same at several budgets (none: the cards' minimums), on the plan as it
// is and after the plan's payments were changed: a plan applied before, whose
// amounts a new plan replaces, and a standing amount of the user's from before
// this month on a card's payment bill, which a new plan ends.
TEST_F(CardsClearedTogether, TheOrderRecommendedAtEachBudgetIsTheBestPreviewedAtIt) {
  const std::optional<double> budgets[] = {std::nullopt, 350, 500, 600, 1000};
  auto check = [&](const std::string& plan_state) {
    for (const auto& budget : budgets) {
      SCOPED_TRACE(fmt::format("{}, budget {}", plan_state, budget ? fmt::format("{}", *budget) : "none"));
      json asked = json::object();
      if (budget) asked["monthly_budget"] = *budget;
      const auto cards = answer("strategy_cards", asked);
      std::vector<std::int64_t> recommended;
      for (const auto& r : cards["recommended"]) recommended.push_back(r["acct_id"]);
      // Never debt-free ranks last, then the month, then the interest.
      using Figures = std::tuple<bool, std::string, double>;
      std::optional<Figures> best;
      std::optional<Figures> mine;
      std::vector<std::int64_t> order{3, 5, 6};
      do {
        json body = {{"attack_order", order}};
        if (budget) body["monthly_budget"] = *budget;
        const auto plan = answer("strategy_preview", {{"body", body}});
        bool every_card = true;
        for (const auto& c : plan["attack_order"]) every_card = every_card && c["payoff_month"].is_string();
        const Figures figures{!every_card, plan["debt_free_month"].is_string() ? plan["debt_free_month"] : "",
                              std::round(plan["total_interest"].get<double>() * 100)};
        if (!best || figures < *best) best = figures;
        if (order == recommended) mine = figures;
      } while (std::ranges::next_permutation(order).found);
      ASSERT_TRUE(mine.has_value()) << cards.dump();
      EXPECT_EQ(*mine, *best) << fmt::format("recommended {}", fmt::join(recommended, ","));
    }
  };
  check("as made");
  answer("strategy_apply", {{"body", {{"attack_order", {5, 3, 6}}, {"monthly_budget", 450}}}});
  check("a plan applied");
  add_rows("amount_changes", json::parse(R"(
      {"item_type": "bill", "item_id": 60, "effective_month": "2026-02-01", "kind": "set", "value": 150,
       "source": "user", "label": "Paid more"}
    )"));
  check("a plan applied and a standing amount from before");
}

TEST_F(StrategyCommands, ARepeatedCardIsNeverCountedTwice) {
  auto plan = answer("strategy_apply", {{"body", {{"attack_order", {3, 5}}, {"monthly_budget", 300}}}});
  ASSERT_EQ(plan["attack_order"].size(), 2u);
  EXPECT_EQ(plan["schedule_entries"][0]["amount"], 275.0) << "the budget less Small's minimum only";
  const std::string before = file_bytes();
  auto again = call("strategy_apply", {{"body", {{"attack_order", {3, 3, 5, 3}}, {"monthly_budget", 300}}}});
  EXPECT_FALSE(again.ok) << again.json;
  EXPECT_TRUE(file_bytes() == before) << "the plan file changed";
  EXPECT_EQ(stored_rows("strategy_config", {"attack_order"}), json::parse(R"([{"attack_order": "[3,5]"}])"));
}

TEST_F(StrategyCommands, ApplyReplacesTheStoredPlanAndClearEndsIt) {
  EXPECT_EQ(answer("get_strategy_config", json::object()), json(nullptr));
  add_rows("amount_changes", json::parse(R"(
      {"item_type": "bill", "item_id": 60, "effective_month": "2026-03-01", "kind": "set", "value": 99,
       "source": "prune", "label": "Prune: attack payment"}
    )"));

  answer("strategy_apply", {{"body", {{"attack_order", {3, 5}}, {"monthly_budget", 300}}}});
  auto second = answer("strategy_apply", {{"body", {{"attack_order", {5, 3}}, {"monthly_budget", 200}}}});
  EXPECT_EQ(stored_rows("strategy_config", {"id", "attack_order", "monthly_budget", "applied_at", "debt_free_month"}),
            json::array({{{"id", 1},
                          {"attack_order", "[5,3]"},
                          {"monthly_budget", 200.0},
                          {"applied_at", "2026-06-15"},
                          {"debt_free_month", second["debt_free_month"]}}}));
  json written = json::array();
  for (const auto& e : second["schedule_entries"]) {
    written.push_back({{"item_id", e["bill_id"]},
                       {"effective_month", e["effective_month"]},
                       {"value", e["amount"]},
                       {"label", e["label"]}});
  }
  const json earlier = {
      {"item_id", 60}, {"effective_month", "2026-03-01"}, {"value", 99.0}, {"label", "Prune: attack payment"}};
  written.insert(written.begin(), earlier);
  EXPECT_EQ(prune_rows(), written) << "the first plan's changes from this month on are gone";
  EXPECT_EQ(answer("get_strategy_config", json::object()), json({{"applied_at", "2026-06-15"},
                                                                 {"attack_order", {5, 3}},
                                                                 {"debt_free_month", second["debt_free_month"]},
                                                                 {"monthly_budget", 200.0}}));

  EXPECT_EQ(answer("strategy_clear", json::object()), json(nullptr));
  EXPECT_EQ(answer("get_strategy_config", json::object()), json(nullptr));
  EXPECT_EQ(prune_rows(), json::array({earlier})) << "earlier months keep what the plan paid";
  EXPECT_EQ(stored_rows("amount_changes", {"kind", "source"}, {{"item_id", 60}, {"effective_month", "2026-06-01"}}),
            json::parse(R"([{"kind": "resume", "source": "system"}])"));
  EXPECT_EQ(answer("strategy_clear", json::object()), json(nullptr)) << "nothing left to clear";
}

// A mode change of one card drops the plan as a clear does: the other
// card stops being paid the plan's amounts too.
TEST_F(StrategyCommands, AModeChangeOfOneCardDropsThePlanWithAllItsChanges) {
  set_rows("accounts", {{"current_balance", 50}}, {{"id", 5}});
  answer("strategy_apply", {{"body", {{"attack_order", {3, 5}}, {"monthly_budget", 300}}}});
  ASSERT_FALSE(prune_rows().empty());
  answer("cc_set_mode", {{"accountId", 5}, {"body", {{"mode", "full"}, {"confirm_wipe_schedule", true}}}});
  EXPECT_EQ(answer("get_strategy_config", json::object()), json(nullptr));
  EXPECT_EQ(prune_rows(), json::array()) << "Big's attack and cascade amounts went with the plan";
  const auto july = answer("project", {{"req", {{"start_month", "2026-07"}, {"end_month", "2026-08"}}}});
  EXPECT_EQ(july["months"]["2026-07-01"]["bills_applied"]["30"], 25.0) << "Big is paid its own minimum again";
}

TEST_F(StrategyCommands, ApplyAsksBeforeReplacingScheduledCardPayments) {
  // On the cards' payment bills from this month on: the user's standing 400
  // and its end, a statement amount, a plan amount and a system resume. An
  // earlier month and a bill outside the order do not count.
  add_rows("amount_changes", testing_support::bill_changes({{30, "2026-03-01", "set", 80},
                                                            {30, "2026-07-01", "set", 400},
                                                            {30, "2026-09-01", "resume"},
                                                            {50, "2026-06-01", "set", 60, 1, "statement"},
                                                            {50, "2026-06-01", "resume", nullptr, 0, "system"},
                                                            {50, "2026-08-01", "set", 70, 0, "prune"},
                                                            {60, "2026-07-01", "set", 90}}));
  const json body = {{"attack_order", {3, 5}}, {"monthly_budget", 300}};
  const auto before = plan_table_rows(path_);

  EXPECT_EQ(answer("strategy_preview", {{"body", body}})["replaces_scheduled_payments"], 3);
  EXPECT_EQ(plan_table_rows(path_), before);

  for (const json& confirm : {json(nullptr), json(false), json(0)}) {
    SCOPED_TRACE(confirm.dump());
    json sent = body;
    if (!confirm.is_null()) sent["confirm_replace_schedule"] = confirm;
    auto r = call("strategy_apply", {{"body", sent}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)),
              json({{"code", "confirm_required"},
                    {"detail",
                     "strategy_apply: invalid: confirm_required: 3 scheduled card payment change(s) will be replaced "
                     "by this payoff plan"}}));
    EXPECT_EQ(plan_table_rows(path_), before);
  }

  json sent = body;
  sent["confirm_replace_schedule"] = true;
  auto applied = answer("strategy_apply", {{"body", sent}});
  EXPECT_EQ(applied["replaces_scheduled_payments"], 3);
  json kept = json::array();
  for (const auto& row :
       stored_rows("amount_changes", {"item_id", "effective_month", "source"}, json::object(), {"id"})) {
    if (row["source"] == "user" || row["source"] == "statement") kept.push_back(row);
  }
  EXPECT_EQ(kept, json::parse(R"([{"item_id": 30, "effective_month": "2026-03-01", "source": "user"},
                            {"item_id": 60, "effective_month": "2026-07-01", "source": "user"}])"));

  // Once the plan is in force its own rows are all that a new apply replaces.
  EXPECT_EQ(answer("strategy_preview", {{"body", body}})["replaces_scheduled_payments"], 0);
  EXPECT_EQ(answer("strategy_apply", {{"body", body}})["replaces_scheduled_payments"], 0);

  // A payment the user schedules afterwards is asked about again; 1 is a yes as true is.
  add_rows("amount_changes", testing_support::bill_changes({{30, "2026-11-01", "set", 500}}));
  auto asked = call("strategy_apply", {{"body", body}});
  EXPECT_FALSE(asked.ok);
  EXPECT_EQ(testing_support::code_and_detail(json::parse(asked.json)),
            json({{"code", "confirm_required"},
                  {"detail",
                   "strategy_apply: invalid: confirm_required: 1 scheduled card payment change(s) will be replaced "
                   "by this payoff plan"}}));
  sent["confirm_replace_schedule"] = 1;
  EXPECT_EQ(answer("strategy_apply", {{"body", sent}})["replaces_scheduled_payments"], 1);
  EXPECT_EQ(stored_rows("amount_changes", {"source"}, {{"item_id", 30}, {"effective_month", "2026-11-01"}}),
            json::array())
      << "the user's later payment is replaced";
}

}  // namespace
}  // namespace app
