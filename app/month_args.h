// Month arguments of the command layer. A month is read by the one month
// reader of every command (db::parse_month), so a month a writer stores, a
// list looks up and a projection command answers for are the same month (a
// day, by db::parse_day, the body reader's date).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_error.h"
#include "engine/engine.h"

namespace app {

// The first day of the month `text` names under the key `field`, read as
// db::parse_month reads it ("2027-02" and "2027-02-01" are February 2027;
// " 2027-02" and "2027-02-15" are refused). The refusal is the reader's "bad {field}: {text}", which
// names the field and what was sent, with what it is about.
std::expected<engine::Date, CommandError> parse_month_arg(std::string_view field, std::string_view text);

// The month of a completion key as stored: the first of the month of `today`
// when no text is given, else the first of the month the text names under
// `month`. The refusal is "bad month: {text}".
std::expected<std::string, CommandError> resolve_month_arg(const std::optional<std::string>& text, engine::Date today);

}  // namespace app
