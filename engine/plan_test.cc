/*
 * Tests the plan's small rules on fixed cases: cent rounding, account fallback, the completion
 * set, event texts and debt types. Rounding is checked twice, by a short table of known results
 * and by a sweep against std::round that also compares the sign of zero. The account tests build a
 * bare plan holding just accounts and a chosen default, and the completion set is checked after
 * construction and again after inserts.
 */
#include "engine/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/test_plan.h"

namespace engine {
namespace {

using testing::account;

// The product is what gets rounded, not the decimal as written: 2.675 * 100 comes to 267.5 in
// doubles and gives 2.68, while 1.005 * 100 falls just short of 100.5 and gives 1.0.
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

// round2 works the rounding out without the library's round(); it must
// give that function's result to the bit, sign of zero included.
TEST(Round2, IsTheLibraryRoundingOfTheProduct) {
  auto reference = [](double x) { return std::isfinite(x) ? std::round(x * 100.0) / 100.0 : x; };
  // Picked for the edges of round2: tiny values that truncate to a signed zero, products just
  // under and at 2^52 where it changes to the library's round, and 1.7e308, whose product
  // overflows to infinity.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.005,
                                -0.005,
                                0.0049999999999999,
                                -0.0049999999999999,
                                0.1 + 0.2,
                                2.675,
                                -2.675,
                                1e-300,
                                -1e-300,
                                4503599627370.495,
                                45035996273704.95,
                                -45035996273704.95,
                                45035996273704.96,
                                90071992547409.92,
                                1e15,
                                -1e15,
                                1e300,
                                -1e300,
                                1.7e308,
                                -1.7e308};
  for (int i = -30000; i <= 30000; ++i) {
    // An odd i lands on a half cent, such as 1 / 200 = 0.005, where the rounding direction
    // matters; the two nextafter values below sit one double to either side of it.
    values.push_back(i / 200.0);
    values.push_back(i * 0.0051);
    values.push_back(i * 123.456789);
    values.push_back(std::nextafter(i / 200.0, 1e9));
    values.push_back(std::nextafter(i / 200.0, -1e9));
  }
  for (double v : values) {
    const double got = round2(v), want = reference(v);
    ASSERT_EQ(got, want) << std::hexfloat << v;
    // Equality treats -0.0 and 0.0 as the same, so the sign needs its own check.
    ASSERT_EQ(std::signbit(got), std::signbit(want)) << std::hexfloat << v;
  }
}

TEST(Round2, PassesNonFiniteValuesThrough) {
  // Not-a-number is unequal even to itself, so it can't be compared with EXPECT_EQ as the
  // infinities are.
  EXPECT_TRUE(std::isnan(round2(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(round2(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(round2(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

// With no default to fall back on, a reference of 0 answers none rather than account 0.
TEST(AccountOrDefault, ZeroAndAbsentMeanTheDefault) {
  EXPECT_EQ(account_or_default(std::nullopt, 7), 7);
  EXPECT_EQ(account_or_default(0, 7), 7);
  EXPECT_EQ(account_or_default(3, 7), 3);
  EXPECT_EQ(account_or_default(0, std::nullopt), std::nullopt);
}

TEST(ResolveDefaultAccount, FallsBackInOrder) {
  struct Case {
    const char* name;
    std::vector<Account> accounts;
    std::optional<Id> chosen;
    std::optional<Id> expected;
  };
  // Each case reaches a different step of the fallback. Choices 9 and 0 name no account in their
  // plans, so both fall to checking: account 5 is taken ahead of savings account 2 although its id
  // is higher.
  const std::vector<Case> cases = {
      {"chosen and active", {account(1, "checking", 0), account(2, "savings", 0)}, 2, 2},
      {"chosen but closed", {account(1, "savings", 0), account(3, "checking", 0)}, 9, 3},
      {"no checking", {account(4, "savings", 0), account(5, "credit_card", 0)}, std::nullopt, 4},
      {"first checking by id", {account(2, "savings", 0), account(5, "checking", 0), account(6, "checking", 0)}, 0, 5},
      {"no active account", {}, 1, std::nullopt},
      // A debt is never the fallback: its payment bill would pay it from itself.
      {"card first, savings later",
       {account(1, "credit_card", 0), account(2, "line_of_credit", 0), account(3, "savings", 0)},
       std::nullopt,
       3},
      {"debts only", {account(1, "credit_card", 0), account(2, "line_of_credit", 0)}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Plan plan;
    for (const auto& a : c.accounts) plan.accounts[a.id] = a;
    plan.default_account_id = c.chosen;
    EXPECT_EQ(resolve_default_account(plan), c.expected) << c.name;
  }
}

TEST(CompletionSet, KeysInAnyOrderAreKeptOnce) {
  // The middle of January is there to show that a key compares its whole date: two dates in one
  // month make two keys.
  const Date jan = make_date(2025, 1, 1), feb = make_date(2025, 2, 1), mid_jan = make_date(2025, 1, 15);
  // Out of order, with a duplicate.
  CompletionSet set(std::vector<CompletionKey>{{EventType::Transfer, 4, feb, 0},
                                               {EventType::Bill, 3, jan, 2},
                                               {EventType::Bill, 3, mid_jan, 0},
                                               {EventType::Income, 1, jan, 0},
                                               {EventType::Bill, 3, jan, 2},
                                               {EventType::Bill, 10, jan, 0}});
  // Six keys went in and one was repeated, so five remain.
  EXPECT_EQ(set.size(), 5u);
  EXPECT_TRUE(set.contains({EventType::Bill, 3, jan, 2}));
  EXPECT_TRUE(set.contains({EventType::Bill, 3, mid_jan, 0}));
  // The misses each differ from a held key in a single field (occurrence, event type or date), so
  // a comparison that skipped that field would fail here.
  EXPECT_FALSE(set.contains({EventType::Bill, 3, jan, 1}));
  EXPECT_FALSE(set.contains({EventType::Bill, 3, jan, 0}));
  EXPECT_FALSE(set.contains({EventType::Income, 3, jan, 2}));
  EXPECT_FALSE(set.contains({EventType::Transfer, 4, jan, 0}));
  EXPECT_TRUE(std::is_sorted(set.begin(), set.end()));

  // The new key belongs between the income and transfer keys, so appending it would break the
  // order checked below. The income key is already held and must leave the size at 6.
  set.insert({EventType::OneTimeExpense, 2, jan, 0});
  set.insert({EventType::Income, 1, jan, 0});
  EXPECT_EQ(set.size(), 6u);
  EXPECT_TRUE(set.contains({EventType::OneTimeExpense, 2, jan, 0}));
  EXPECT_TRUE(std::is_sorted(set.begin(), set.end()));
}

TEST(EventType, OnlyTheFiveStoredTexts) {
  EXPECT_EQ(event_type_of("bill"), EventType::Bill);
  EXPECT_EQ(event_type_of("income"), EventType::Income);
  EXPECT_EQ(event_type_of("one_time_income"), EventType::OneTimeIncome);
  EXPECT_EQ(event_type_of("one_time_expense"), EventType::OneTimeExpense);
  EXPECT_EQ(event_type_of("transfer"), EventType::Transfer);
  // Texts match exactly, capitals included, and an empty text is no event type.
  EXPECT_EQ(event_type_of("Bill"), std::nullopt);
  EXPECT_EQ(event_type_of(""), std::nullopt);
}

TEST(IsDebtType, OnlyCardsAndCreditLines) {
  for (const char* type : {"credit_card", "line_of_credit"}) EXPECT_TRUE(is_debt_type(type)) << type;
  // Near misses in case or spacing count as accounts that hold money, as does an empty type.
  for (const char* type : {"checking", "savings", "investment", "other", "", "Credit_Card", "credit card"}) {
    EXPECT_FALSE(is_debt_type(type)) << type;
  }
}

}  // namespace
}  // namespace engine
