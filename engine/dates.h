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

// Convenience for tests and literals: a valid date from its parts.
constexpr Date make_date(int y, unsigned m, unsigned d) {
  return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

}  // namespace engine
