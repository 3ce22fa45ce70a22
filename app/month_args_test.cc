#include "app/month_args.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db-writer/db_writer.h"

namespace app {
namespace {

// A month argument is read as the writers read a month: "YYYY-MM" or its
// first day, nothing around it; a refusal names the field and the text sent,
// never the date parser.
TEST(ParseMonthArg, ReadsAMonthAsTheWritersDo) {
  struct Case {
    std::string text;
    std::string result;  // date text, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"2025-03", "2025-03-01", true},
      {"2025-03-01", "2025-03-01", true},
      {" 2025-03\t", "bad start_month:  2025-03\t", false},
      {"2025-03-15", "bad start_month: 2025-03-15", false},
      {"2025-3-5", "bad start_month: 2025-3-5", false},
      {"2025-2", "bad start_month: 2025-2", false},
      {"2031-13", "bad start_month: 2031-13", false},
      {"2025-02-30", "bad start_month: 2025-02-30", false},
      {"2025-03-01x", "bad start_month: 2025-03-01x", false},
      {"", "bad start_month: ", false},
      {"+2025-03-01", "bad start_month: +2025-03-01", false},
      {"20251-03-01", "bad start_month: 20251-03-01", false},
      {"1900-01", "1900-01-01", true},
      {"2200-12", "2200-12-01", true},
      {"2201-01", "bad start_month: 2201-01 (the year must be between 1900 and 2200)", false},
  };
  for (const auto& c : cases) {
    auto d = parse_month_arg("start_month", c.text);
    ASSERT_EQ(d.has_value(), c.ok) << c.text;
    EXPECT_EQ(d ? engine::date_text(*d) : d.error().detail, c.result) << c.text;
  }
}

TEST(ResolveMonthArg, AKeyMonthIsTheFirstOfTheMonthNamed) {
  const engine::Date today = engine::make_date(2026, 6, 15);
  struct Case {
    std::optional<std::string> text;
    std::string result;  // the stored month, or the error text
    bool ok;
  };
  const Case cases[] = {
      {std::nullopt, "2026-06-01", true},     {"2026-12", "2026-12-01", true},
      {"2026-12-01", "2026-12-01", true},     {"2026-12-15", "bad month: 2026-12-15", false},
      {"2026-2", "bad month: 2026-2", false}, {"2026-02-30", "bad month: 2026-02-30", false},
  };
  for (const auto& c : cases) {
    auto month = resolve_month_arg(c.text, today);
    ASSERT_EQ(month.has_value(), c.ok) << c.text.value_or("(none)");
    EXPECT_EQ(month ? *month : month.error().detail, c.result) << c.text.value_or("(none)");
  }
}

// One reader of a day for every field that keeps one: a day as the plan
// loader reads a stored one, written back whole; blanks and days the calendar
// or the plan's years do not have are refused in the body reader's words.
TEST(ParseDay, ADayOfTheCalendarWrittenWhole) {
  const std::vector<std::pair<std::string, std::string>> taken = {{"2028-02-29", "2028-02-29"},
                                                                  {"2027-1-8", "2027-01-08"},
                                                                  {" 2027-01-08 ", "2027-01-08"},
                                                                  {"\t2027-01-08\n", "2027-01-08"}};
  for (const auto& [text, day] : taken) EXPECT_EQ(db::parse_day(text, "planned_date").value(), day) << text;
  for (const char* text : {"", "   ", "2027-02-29", "2027-02", "2027-13-01", "1899-12-31", "2201-01-01", "-2027-01-08",
                           "2027/01/08", "2027-01-08T00:00"}) {
    auto refused = db::parse_day(text, "planned_date");
    ASSERT_FALSE(refused.has_value()) << text;
    EXPECT_EQ(refused.error().text(), "invalid: planned_date must be a date (YYYY-MM-DD)") << text;
  }
}

}  // namespace
}  // namespace app
