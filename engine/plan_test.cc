#include "engine/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

TEST(Round2, RoundsTheProductHalfAwayFromZero) {
  struct Case {
    double in;
    double out;
  };
  for (const Case& c : {Case{2.675, 2.68}, Case{1.005, 1.0}, Case{0.285, 0.28}, Case{-0.005, -0.01}, Case{0.0, 0.0},
                        Case{-2.675, -2.68}, Case{0.125, 0.13}, Case{-0.125, -0.13}, Case{1234.5649, 1234.56},
                        Case{-55.555, -55.56}, Case{10.0 / 3.0, 3.33}}) {
    EXPECT_EQ(round2(c.in), c.out) << c.in;
  }
}

TEST(Round2, PassesNonFiniteValuesThrough) {
  EXPECT_TRUE(std::isnan(round2(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(round2(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(round2(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

TEST(AccountOrDefault, ZeroAndAbsentMeanTheDefault) {
  EXPECT_EQ(account_or_default(std::nullopt, 7), 7);
  EXPECT_EQ(account_or_default(0, 7), 7);
  EXPECT_EQ(account_or_default(3, 7), 3);
  EXPECT_EQ(account_or_default(0, std::nullopt), std::nullopt);
}

Account account(Id id, const char* type) {
  Account a;
  a.id = id;
  a.name = "a" + std::to_string(id);
  a.type = type;
  return a;
}

TEST(ResolveDefaultAccount, FallsBackInOrder) {
  struct Case {
    const char* name;
    std::vector<Account> accounts;
    std::optional<Id> chosen;
    std::optional<Id> expected;
  };
  const std::vector<Case> cases = {
      {"chosen and active", {account(1, "checking"), account(2, "savings")}, 2, 2},
      {"chosen but closed", {account(1, "savings"), account(3, "checking")}, 9, 3},
      {"no checking", {account(4, "savings"), account(5, "credit_card")}, std::nullopt, 4},
      {"first checking by id", {account(2, "savings"), account(5, "checking"), account(6, "checking")}, 0, 5},
      {"no active account", {}, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    Plan plan;
    for (const auto& a : c.accounts) plan.accounts[a.id] = a;
    plan.default_account_id = c.chosen;
    EXPECT_EQ(resolve_default_account(plan), c.expected) << c.name;
  }
}

TEST(CompletionKey, EqualKeysHashAlike) {
  CompletionKey a{"bill", 3, make_date(2025, 1, 1), 2};
  CompletionKey b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(CompletionKeyHash{}(a), CompletionKeyHash{}(b));
  b.occurrence = 1;
  EXPECT_NE(a, b);
}

TEST(IsDebtType, OnlyCardsAndCreditLines) {
  for (const char* type : {"credit_card", "line_of_credit"}) EXPECT_TRUE(is_debt_type(type)) << type;
  for (const char* type : {"checking", "savings", "investment", "other", "", "Credit_Card", "credit card"}) {
    EXPECT_FALSE(is_debt_type(type)) << type;
  }
}

}  // namespace
}  // namespace engine
