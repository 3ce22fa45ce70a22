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

// The month of a completion key as stored: the first of the month of `today`
// when no text is given, else the text read by `parse_month_arg` and written
// "%Y-%m-%d". The error is the parser's text (callers put "bad month: " in
// front).
std::expected<std::string, std::string> resolve_month_arg(const std::optional<std::string>& text, engine::Date today);

}  // namespace app
