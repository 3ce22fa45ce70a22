/*
 * Pins down the exact texts that dates are written as, and which message parse_date gives for each
 * kind of bad input. Both are compared literally, because other code stores, sorts and shows them.
 */
#include "engine/dates.h"

#include <gtest/gtest.h>

#include <set>

namespace engine {
namespace {

TEST(MonthText, IgnoresTheDayAndPadsTheYear) {
  EXPECT_EQ(month_text(make_date(2025, 3, 15)), "2025-03-01");
  EXPECT_EQ(month_text(make_date(2069, 1, 1)), "2069-01-01");
  EXPECT_EQ(month_text(make_date(999, 12, 5)), "0999-12-01");
  // Zero padding makes "09" sort before "10"; without it September would come after October.
  EXPECT_LT(month_text(make_date(2025, 9, 1)), month_text(make_date(2025, 10, 1)));
}

TEST(DateText, WritesTheFullDate) {
  EXPECT_EQ(date_text(make_date(2025, 3, 7)), "2025-03-07");
  EXPECT_EQ(date_text(make_date(2024, 12, 31)), "2024-12-31");
}

// The 15th must come back as the 15th, since the reader does not move a date to the start of its
// month.
TEST(ParseDate, KeepsTheDayAsWritten) {
  struct Case {
    const char* text;
    Date expected;
  };
  for (const Case& c : {Case{"2025-03-01", make_date(2025, 3, 1)}, Case{"2025-03-15", make_date(2025, 3, 15)},
                        Case{"2024-02-29", make_date(2024, 2, 29)}, Case{"0999-12-05", make_date(999, 12, 5)}}) {
    auto d = parse_date(c.text);
    // The message is built only on failure, which is the only time error() may be called.
    ASSERT_TRUE(d.has_value()) << c.text << ": " << d.error();
    EXPECT_EQ(*d, c.expected) << c.text;
  }
}

TEST(ParseDate, RefusesMalformedTextsWithAParserText) {
  // Wider than what parse_date returns; the exact text is checked separately for each case.
  const std::set<std::string> known = {"input is out of range",
                                       "no possible date and time matching input",
                                       "input is not enough for unique date and time",
                                       "input contains invalid characters",
                                       "premature end of input",
                                       "trailing input",
                                       "bad or unsupported format string"};
  struct Case {
    const char* text;
    const char* expected;
  };
  // Month 13 fails the range check, while 30 February passes it and fails as a calendar date.
  for (const Case& c :
       {Case{"2025-03", "premature end of input"}, Case{"2025-03-01 ", "trailing input"},
        Case{"2025-03-01x", "trailing input"}, Case{"abcd-03-01", "input contains invalid characters"},
        Case{"2025-xx-01", "input contains invalid characters"},
        Case{"2023-02-30", "no possible date and time matching input"}, Case{"2025-13-01", "input is out of range"},
        Case{"", "premature end of input"}, Case{"2025/03/01", "input contains invalid characters"}}) {
    auto d = parse_date(c.text);
    // Stops the test here, because error() must not be read from a result that holds a date.
    ASSERT_FALSE(d.has_value()) << c.text;
    EXPECT_TRUE(known.contains(d.error())) << d.error();
    EXPECT_EQ(d.error(), c.expected) << c.text;
  }
}

TEST(MonthStart, IsTheFirstOfTheMonth) { EXPECT_EQ(month_start(make_date(2025, 2, 28)), make_date(2025, 2, 1)); }

}  // namespace
}  // namespace engine
