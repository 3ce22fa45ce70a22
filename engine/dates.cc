/*
 * Converts between dates and their text form and measures the distance between months. parse_date
 * reads the text from left to right through one shared position, stops at the first problem and
 * returns its message; the ranges and the calendar are checked only once the whole text has been
 * read.
 */
#include "engine/dates.h"

#include <cstdio>

namespace engine {
namespace {

// The failure texts of the date parser. Stored messages and the front end
// show them verbatim behind "month parse: ".
constexpr const char* kOutOfRange = "input is out of range";
constexpr const char* kImpossible = "no possible date and time matching input";
constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kPremature = "premature end of input";
constexpr const char* kTrailing = "trailing input";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Date month_start(Date d) { return Date{d.year(), d.month(), std::chrono::day{1}}; }

bool beyond_longest_projection(Date start, Date end) {
  // Numbers months continuously, so that a difference across a year end comes out right.
  const auto months = [](Date d) { return static_cast<long long>(int(d.year())) * 12 + unsigned(d.month()); };
  const long long span = months(end) - months(start);
  const long long longest = kLongestProjectionYears * 12LL;
  // At exactly 100 years the day decides: from 2024-02-15, 2124-02-15 is still allowed and
  // 2124-02-16 is beyond.
  return span > longest || (span == longest && end.day() > start.day());
}

std::string month_text(Date d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-01", static_cast<int>(d.year()), static_cast<unsigned>(d.month()));
  return buf;
}

std::string date_text(Date d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

// Reads a year of one or more digits (an optional sign allowed), "-", a
// month of one or two digits, "-", a day of one or two digits.
std::expected<Date, std::string> parse_date(std::string_view t) {
  size_t i = 0;
  // Returns null on success, otherwise the message to pass on.
  auto read_number = [&](size_t max_digits, long long& out) -> const char* {
    if (i >= t.size()) return kPremature;
    if (!is_digit(t[i])) return kInvalid;
    long long v = 0;
    size_t n = 0;
    // Digits past the limit stay unread for the next step to refuse: "2025-03-011" ends as
    // trailing input. Nine digits at most also keep the year within an int.
    while (i < t.size() && is_digit(t[i]) && n < max_digits) {
      v = v * 10 + (t[i] - '0');
      ++i;
      ++n;
    }
    out = v;
    return nullptr;
  };
  auto expect_dash = [&]() -> const char* {
    if (i >= t.size()) return kPremature;
    if (t[i] != '-') return kInvalid;
    ++i;
    return nullptr;
  };

  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  long long year = 0, month = 0, day = 0;
  if (auto e = read_number(9, year)) return std::unexpected(e);
  if (auto e = expect_dash()) return std::unexpected(e);
  if (auto e = read_number(2, month)) return std::unexpected(e);
  if (auto e = expect_dash()) return std::unexpected(e);
  if (auto e = read_number(2, day)) return std::unexpected(e);
  // Comes before the range check, so "2025-13-01x" reports trailing input and not the bad month.
  if (i != t.size()) return std::unexpected(kTrailing);
  if (negative) year = -year;
  if (year < -262143 || year > 262142 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::unexpected(kOutOfRange);
  }
  Date d{std::chrono::year{static_cast<int>(year)}, std::chrono::month{static_cast<unsigned>(month)},
         std::chrono::day{static_cast<unsigned>(day)}};
  // The range check lets day 31 through for every month; this refuses dates such as 30 February.
  if (!d.ok()) return std::unexpected(kImpossible);
  return d;
}

}  // namespace engine
