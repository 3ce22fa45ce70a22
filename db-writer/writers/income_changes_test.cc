/*
 * Checks the two income change functions that need no database, the wording of a stored change and
 * the reading of the amount pair from a request body, each by looping over a table of cases.
 */
#include <gtest/gtest.h>

#include "db-writer/writers/income.h"

namespace income {
namespace {

using nlohmann::json;

TEST(IncomeChangeText, DescribesAStoredChangeAsTheRefusalNamesIt) {
  struct Case {
    const char* kind;
    double value;
    bool one_month;
    const char* text;
  };
  // The double nearest 0.005 lies slightly above it, so two decimals round it up to 0.01.
  const Case cases[] = {
      {"set", 5000, false, "set to $5000.00"},
      {"set", 1234567.891, false, "set to $1234567.89"},  // two decimals, not two significant digits
      {"set", 0.005, true, "this month only: set to $0.01"},
      {"percent", 2.5, false, "+2.5%"},
      {"percent", 2, false, "+2%"},
      {"percent", 0, false, "+0%"},
      {"percent", -3, true, "this month only: -3%"},
      {"percent", 0.1, false, "+0.1%"},  // shortest form, not 0.10000000000000001
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_change(c.kind, c.value, c.one_month), c.text) << c.kind << " " << c.value;
  }
}

TEST(IncomeChangeText, ReadsTheAmountPairOfABody) {
  struct Case {
    json body;
    std::optional<ChangeAmount> amount;
    bool refused = false;
  };
  // Numbers sent as strings count as absent, so that pair gives no amount and no refusal, while
  // two zeros are refused because both are numbers.
  const Case cases[] = {
      {json::object(), std::nullopt},
      {json(nullptr), std::nullopt},
      {json::array({1}), std::nullopt},
      {{{"new_amount", 120}}, ChangeAmount{ChangeKind::Set, 120}},
      {{{"percent", -2.5}}, ChangeAmount{ChangeKind::Percent, -2.5}},
      {{{"percent", nullptr}, {"new_amount", 80}}, ChangeAmount{ChangeKind::Set, 80}},
      {{{"percent", "3"}, {"new_amount", "80"}}, std::nullopt},
      {{{"percent", 0}, {"new_amount", 0}}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto got = read_change_amount(c.body);
    if (c.refused) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text(), "invalid: give new_amount or percent, not both");
      // A refused result holds no value, so the checks below must not reach it.
      continue;
    }
    ASSERT_TRUE(got);
    // ASSERT ends the test on a mismatch, before an empty optional could be dereferenced below.
    ASSERT_EQ(got->has_value(), c.amount.has_value());
    if (c.amount) {
      EXPECT_EQ((*got)->kind, c.amount->kind);
      EXPECT_EQ((*got)->value, c.amount->value);
    }
  }
}

}  // namespace
}  // namespace income
