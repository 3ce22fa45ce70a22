// Months and dates as the whole system holds and writes them.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace engine {

using Date = std::chrono::year_month_day;

// The first day of d's month.
Date month_start(Date d);

// "YYYY-MM-01" whatever the day of d. Stored months and answers rely on this
// exact form: the four-digit year makes month texts sort as calendar order.
std::string month_text(Date d);

// "YYYY-MM-DD".
std::string date_text(Date d);

// Strict "%Y-%m-%d" reader; the whole text must be consumed and the day is
// kept as written. The error is one of a fixed set of parser texts that the
// callers wrap in their own messages.
std::expected<Date, std::string> parse_date(std::string_view text);

// The calendar years a month of the plan may lie in, and the longest span one
// projection may cover (the furthest end year Settings allows is 100 years
// on). A projection's time and memory grow with its months, so months outside
// these are refused where they come in, with these texts.
inline constexpr int kFirstPlanYear = 1900;
inline constexpr int kLastPlanYear = 2200;
inline constexpr int kLongestProjectionYears = 100;
inline constexpr std::string_view kPlanYearsText = "the year must be between 1900 and 2200";
inline constexpr std::string_view kTooFarAheadText = "months more than 100 years ahead are not projected";

constexpr bool in_plan_years(Date d) {
  const int y = static_cast<int>(d.year());
  return y >= kFirstPlanYear && y <= kLastPlanYear;
}

// True when `end` lies more than kLongestProjectionYears after `start`.
bool beyond_longest_projection(Date start, Date end);

// Convenience for tests and literals: a valid date from its parts.
constexpr Date make_date(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

}  // namespace engine
