/*
 * Screens the schedule fields of an item before they are stored, and deletes completion marks that
 * a schedule change outdates. The checks share no state and hand a refusal back as a WriteError
 * value, passing on errors from the day and month readers unchanged. Only
 * clear_occurrence_completions touches the database. raise_month_or_start takes a given month as
 * it is, so check_raise_month has to run on that value separately.
 */
#include "db-writer/writers/schedule_checks.h"

#include <fmt/format.h>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "engine/dates.h"

namespace db {
namespace {

bool is_anchored(std::string_view frequency) { return frequency == "weekly" || frequency == "every_2_weeks"; }

std::string frequency_list(std::span<const std::string_view> allowed) {
  std::string out = "[";
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("\"{}\"", allowed[i]);
  }
  return out + "]";
}

// A plain range test is independent of the locale and well defined for negative char values, such
// as the bytes of a non-ASCII letter.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

WriteResult<std::optional<std::string>> check_frequency(std::span<const std::string_view> allowed,
                                                        std::string_view frequency,
                                                        const std::optional<std::string>& anchor) {
  bool known = false;
  for (auto f : allowed) known = known || f == frequency;
  if (!known) {
    return std::unexpected(WriteError::invalid(fmt::format("frequency must be one of {}", frequency_list(allowed)),
                                               {"choice", "frequency"}));
  }
  // A date given is read as every day is, whatever the frequency: a
  // frequency that keeps no anchor drops a sound one, but never takes a wrong
  // one (or blanks) for none.
  std::optional<std::string> day;
  if (anchor) {
    auto read = parse_day(*anchor, "pay_anchor_date");
    if (!read) return std::unexpected(read.error());
    day = std::move(*read);
  }
  if (!is_anchored(frequency)) return std::optional<std::string>{};
  // A malformed date has already returned its own error, so an empty day here means only that no
  // anchor was given.
  if (!day) return std::unexpected(WriteError::invalid(std::string(kMissingPayday), {"no_payday", "pay_anchor_date"}));
  return day;
}

WriteResult<void> check_raise_month(std::optional<std::int64_t> raise_month) {
  if (raise_month && (*raise_month < 1 || *raise_month > 12)) {
    return std::unexpected(WriteError::invalid(fmt::format("raise_month must be 1-12, got {}", *raise_month),
                                               {"month_of_year", "raise_month", "", {{"got", *raise_month}}}));
  }
  return {};
}

std::int64_t start_month_number(std::string_view month) {
  // Seven bytes are the least that make indexes 5 and 6 readable.
  if (month.size() < 7) return 1;
  char a = month[5];
  char b = month[6];
  if (!is_digit(b)) return 1;
  // The range is not checked: "2026-00-01" gives 0 and "2026-19-01" gives 19, so the result is a
  // real month only if the text holds one.
  if (is_digit(a)) return (a - '0') * 10 + (b - '0');
  if (a == '+') return b - '0';
  if (a == '-') return -(b - '0');
  return 1;
}

std::int64_t raise_month_or_start(std::optional<std::int64_t> given, std::string_view start_month) {
  return given.value_or(start_month_number(start_month));
}

WriteResult<std::optional<std::string>> parse_optional_month(const std::optional<std::string>& month,
                                                             std::string_view field) {
  if (!month) return std::optional<std::string>{};
  auto parsed = parse_month(*month, field);
  if (!parsed) return std::unexpected(parsed.error());
  return std::optional<std::string>{std::move(*parsed)};
}

WriteResult<void> check_month_order(std::string_view start_month, const std::optional<std::string>& end_month) {
  constexpr std::size_t kYearMonth = 7;  // "YYYY-MM"
  // Zero-padded year-month text sorts in date order, so "2025-12" < "2026-01" needs no parsing.
  // Equal prefixes pass, and substr from 0 accepts shorter text.
  if (end_month && end_month->substr(0, kYearMonth) < start_month.substr(0, kYearMonth)) {
    return std::unexpected(
        WriteError::invalid("end_month must not be before start_month", {"end_before_start", "end_month"}));
  }
  return {};
}

WriteResult<void> clear_occurrence_completions(sqlite::Connection& conn, std::string_view event_type,
                                               std::int64_t item_id, engine::Date today) {
  // Occurrence 0 is the whole-month mark, which the > 0 test spares. Months are compared as text,
  // so stored months must have the same form as current_month_text gives.
  return from_sqlite(conn.execute(
      "DELETE FROM event_completions WHERE event_type = ?1 AND event_id = ?2 AND occurrence > 0 AND month >= ?3",
      {std::string(event_type), item_id, current_month_text(today)}));
}

}  // namespace db
