#include "app/month_args.h"

namespace app {

std::expected<engine::Date, std::string> parse_month_arg(std::string_view text) {
  std::string full(text);
  if (full.size() == 7) full += "-01";
  auto date = engine::parse_date(full);
  if (!date) return std::unexpected(std::move(date.error()));
  // The parser also takes a signed or longer year; such a year would be
  // written back in a form the plan loader and the month comparisons in SQL
  // cannot read, so it is refused here with the parser's own texts.
  if (full[0] == '+' || full[0] == '-') return std::unexpected(std::string("input contains invalid characters"));
  if (full.find('-') != 4) return std::unexpected(std::string("input is out of range"));
  if (!engine::in_plan_years(*date)) return std::unexpected(std::string(engine::kPlanYearsText));
  return *date;
}

std::expected<engine::Date, std::string> parse_date_arg(std::string_view text) {
  if (text.size() != 10) return std::unexpected(std::string("input is out of range"));
  return parse_month_arg(text);
}

std::expected<std::string, std::string> resolve_month_arg(const std::optional<std::string>& text, engine::Date today) {
  if (!text) return engine::date_text(engine::month_start(today));
  auto date = parse_month_arg(*text);
  if (!date) return std::unexpected(std::move(date.error()));
  return engine::date_text(engine::month_start(*date));
}

}  // namespace app
