// The amount explanation on plans held in memory: the cases whose answer
// depends on the rule's origin, the seasonal base amount and the forecast.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db-loader/db_loader.h"

namespace loader {
namespace {

using engine::make_date;

engine::Bill bill(engine::Id id, double amount) {
  engine::Bill b;
  b.id = id;
  b.label = "Bill " + std::to_string(id);
  b.default_amount = amount;
  b.frequency = "monthly";
  b.start_month = make_date(2024, 1, 1);
  return b;
}

nlohmann::json explain(const engine::Plan& plan, const engine::Projection& projection, engine::Id id,
                       engine::Date month) {
  auto a = explain_amount_answer(plan, projection, true, id, month);
  EXPECT_TRUE(a.has_value()) << a.error();
  return a ? nlohmann::json::parse(*a) : nlohmann::json();
}

TEST(ExplainAmount, EndedBillStillForecastByTheProjection) {
  // A bill into a card every two weeks, ended by an amount change, for which
  // a projection shows a payment: the figure differs from the rule's, but the
  // bill is not the card's payment bill, so it was not worked out from the
  // card's balance.
  engine::Plan plan;
  auto b = bill(1, 100.1);
  b.frequency = "every_2_weeks";
  b.pay_anchor_date = make_date(2024, 1, 5);
  b.pay_to_account_id = 2;
  plan.bills = {b};
  plan.bill_changes[1] = {engine::AmountChange{make_date(2024, 3, 1), engine::AmountChangeKind::Ends, {}, false}};
  engine::Projection projection;
  engine::ProjectionMonth march;
  march.month = make_date(2024, 3, 1);
  march.bills_applied = {{1, 42.0}};
  projection.months.emplace(march.month, march);

  auto a = explain(plan, projection, 1, make_date(2024, 3, 1));
  EXPECT_TRUE(a["amount"].is_null());
  EXPECT_EQ(a["per_month"], nlohmann::json::parse(R"({"amount": null, "payments": 3})"));
  EXPECT_EQ(a["forecast_amount"], 42.0);
  EXPECT_EQ(a["worked_out_from_balance"], false);
  EXPECT_EQ(a["steps"], nlohmann::json::parse(R"([{"amount": 100.1, "seasonal": false, "step": "own"},
                                                  {"month": "2024-03-01", "one_month": false, "step": "ends"}])"));

  // Outside the projection there is no forecast to compare with.
  auto outside = explain(plan, projection, 1, make_date(2024, 4, 1));
  EXPECT_TRUE(outside["forecast_amount"].is_null());
  EXPECT_EQ(outside["worked_out_from_balance"], false);
  // A date that is not the first of a month finds no month record.
  auto mid = explain(plan, projection, 1, make_date(2024, 3, 15));
  EXPECT_TRUE(mid["forecast_amount"].is_null());
}

// Only a card's or line's own payment bill, in a mode that follows the
// balance and with no change setting the month's amount, is worked out from
// the balance; a capped fixed payment or another bill into the card is not.
TEST(ExplainAmount, WorkedOutFromBalanceOnlyForThePaymentBillInABalanceMode) {
  struct Case {
    const char* name;
    const char* type;
    const char* mode;
    bool payment_bill;
    bool set_change;
    bool worked_out;
  };
  const Case cases[] = {
      {"card on minimum", "credit_card", "minimum", true, false, true},
      {"card in full", "credit_card", "full", true, false, true},
      {"line on interest only", "line_of_credit", "interest_only", true, false, true},
      {"card on a fixed payment, capped", "credit_card", "fixed", false, false, false},
      {"another bill into the card", "credit_card", "minimum", false, false, false},
      {"a set amount of the month", "credit_card", "minimum", true, true, false},
  };
  const auto march = make_date(2024, 3, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Plan plan;
    engine::Account card;
    card.id = 2;
    card.type = c.type;
    card.current_balance = -300;
    if (std::string_view(c.type) == "credit_card") {
      card.cc_payment_type = c.mode;
    } else {
      card.loc_payment_type = c.mode;
    }
    plan.accounts.emplace(2, card);
    auto b = bill(1, 500);
    b.pay_to_account_id = 2;
    b.is_payment_bill = c.payment_bill;
    plan.bills = {b};
    if (c.set_change) {
      plan.bill_changes[1] = {engine::AmountChange{march, engine::AmountChangeKind::Set, 42.0, true}};
    }
    engine::Projection projection;
    engine::ProjectionMonth month;
    month.month = march;
    month.bills_applied = {{1, 42.0}};
    projection.months.emplace(march, month);
    EXPECT_EQ(explain(plan, projection, 1, march)["worked_out_from_balance"], c.worked_out);
  }
}

TEST(ExplainAmount, SeasonalBaseAmountAndResume) {
  engine::Plan plan;
  auto b = bill(3, 120.0);
  b.is_seasonal = true;
  plan.bills = {b};
  plan.monthly_overrides[3] = {{12, 180.0}};
  plan.bill_changes[3] = {
      engine::AmountChange{make_date(2024, 2, 1), engine::AmountChangeKind::Set, 90.0, false},
      engine::AmountChange{make_date(2024, 6, 1), engine::AmountChangeKind::Resume, {}, false},
  };
  engine::Projection projection;

  struct Case {
    engine::Date month;
    const char* steps;
    double amount;
  };
  const Case cases[] = {
      // No usual amount for May: the own step shows the default, still seasonal.
      {make_date(2024, 1, 1), R"([{"amount": 120.0, "seasonal": true, "step": "own"}])", 120.0},
      {make_date(2024, 5, 1), R"([{"month": "2024-02-01", "one_month": false, "step": "set", "value": 90.0}])", 90.0},
      // A resume shows the month's usual amount, December's own one here.
      {make_date(2024, 12, 1), R"([{"amount": 180.0, "month": "2024-06-01", "step": "resume"}])", 180.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(engine::month_text(c.month));
    auto a = explain(plan, projection, 3, c.month);
    EXPECT_EQ(a["steps"], nlohmann::json::parse(c.steps));
    EXPECT_EQ(a["amount"], c.amount);
    EXPECT_TRUE(a["per_month"].is_null());
    EXPECT_EQ(a["worked_out_from_balance"], false);  // pays into no account
  }
}

TEST(ExplainAmount, WeeklyIncomeAndNotFound) {
  engine::Plan plan;
  engine::IncomeStream s;
  s.id = 7;
  s.amount = 500.0;
  s.frequency = "weekly";
  s.start_month = make_date(2024, 3, 1);  // a Friday: 1, 8, 15, 22, 29 March
  plan.income_streams = {s};
  engine::Projection projection;
  auto a = explain_amount_answer(plan, projection, false, 7, make_date(2024, 3, 1));
  ASSERT_TRUE(a.has_value());
  auto j = nlohmann::json::parse(*a);
  EXPECT_EQ(j["per_month"], nlohmann::json::parse(R"({"amount": 2500.0, "paychecks": 5})"));
  EXPECT_TRUE(j["label"].is_null());
  EXPECT_FALSE(j.contains("worked_out_from_balance"));

  auto missing = explain_amount_answer(plan, projection, false, 8, make_date(2024, 3, 1));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "income stream 8 not found");
  // An income stream's id is not a bill's.
  EXPECT_EQ(explain_amount_answer(plan, projection, true, 7, make_date(2024, 3, 1)).error(), "bill 7 not found");
}

}  // namespace
}  // namespace loader
