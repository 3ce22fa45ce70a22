/*
 * Reads month text in two stages: db::parse_month checks it and gives the text that
 * engine::parse_date turns into a date. A refusal keeps both its message and what it is about.
 */
#include "app/month_args.h"

#include "db-writer/db_writer.h"

namespace app {

std::expected<engine::Date, CommandError> parse_month_arg(std::string_view field, std::string_view text) {
  auto month = db::parse_month(text, field);
  if (!month) return std::unexpected(CommandError(std::move(month.error().message), std::move(month.error().about)));
  auto date = engine::parse_date(*month);
  if (!date) return std::unexpected(std::move(date.error()));
  return *date;
}

std::expected<std::string, CommandError> resolve_month_arg(const std::optional<std::string>& text, engine::Date today) {
  // A `today` of 2026-06-15 gives "2026-06-01".
  if (!text) return engine::date_text(engine::month_start(today));
  auto date = parse_month_arg("month", *text);
  if (!date) return std::unexpected(std::move(date.error()));
  return engine::date_text(*date);
}

}  // namespace app
