// Month arguments of the command layer: "YYYY-MM" means the first of that
// month, a full date keeps its day.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace app {

// Reads a month argument. A text of exactly seven bytes gets "-01"; the
// result must be a "%Y-%m-%d" date with a four-digit year, because a month
// read here may be stored and every later plan load must read it back. The
// error is the date parser's text, or engine::kPlanYearsText for a year
// outside the plan's years.
std::expected<engine::Date, std::string> parse_month_arg(std::string_view text);

// Reads a day: exactly "YYYY-MM-DD", a day of the calendar ("2027-02-31" is
// none) in the plan's years. The error is the parser's text, as above.
std::expected<engine::Date, std::string> parse_date_arg(std::string_view text);

// The month of a completion key as stored: the first of the month of `today`
// when no text is given, else the first of the month `parse_month_arg` reads
// ("2026-12" and "2026-12-15" are both "2026-12-01": a tick is for a month,
// and the checklist looks it up by the month's first day). The error is the
// parser's text (callers put "bad month: " in front).
std::expected<std::string, std::string> resolve_month_arg(const std::optional<std::string>& text, engine::Date today);

}  // namespace app
