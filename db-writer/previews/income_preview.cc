// What an income change would do before it is saved: the stream's income
// month by month without it, with it for that month only, and with it from
// that month on.
#include <limits>

#include "db-writer/helpers.h"
#include "db-writer/previews/preview_frame.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/income.h"
#include "engine/engine.h"

namespace income {
namespace {

// The months a series may show: the change month and the 25 after it.
constexpr int kWindowMonthsAfterChange = 25;

// The stream's income from the change month on, after `step` has written
// (inside the frame's rolled-back transaction). Months in which the stream
// pays nothing are left out; at most count + 1 entries are kept.
db::WriteResult<nlohmann::json> project_stream_series(sqlite::Connection& conn, engine::Date first, engine::Date end,
                                                      engine::Date change_month, std::uint64_t count,
                                                      std::int64_t stream_id, const db::ChangeStep& step) {
  auto projection = db::load_and_project(conn, first, end, step);
  if (!projection) return std::unexpected(projection.error());
  // count is any unsigned 64-bit value: count + 1 would wrap to 0 at the top,
  // so the largest count keeps every entry of the window instead.
  const std::uint64_t keep = count == std::numeric_limits<std::uint64_t>::max() ? count : count + 1;
  nlohmann::json series = nlohmann::json::array();
  for (auto it = projection->months.lower_bound(change_month); it != projection->months.end() && series.size() < keep;
       ++it) {
    if (auto entry = db::month_amount_row(stream_id, it->first, it->second.income_applied)) {
      series.push_back(std::move(*entry));
    }
  }
  return series;
}

}  // namespace

db::WriteResult<nlohmann::json> preview_income_change(sqlite::Connection& conn, std::int64_t stream_id,
                                                      std::string_view month_text, ChangeAmount amount,
                                                      std::uint64_t count, engine::Date today) {
  const engine::Date first = db::writer_month_start(today);
  auto month = db::parse_month(month_text);
  if (!month) return std::unexpected(month.error());
  auto change_month = engine::parse_date(*month);
  if (!change_month) return std::unexpected(db::WriteError::invalid("bad month: " + *month));
  if (*change_month < first) return std::unexpected(db::WriteError::invalid("past months can't be changed"));
  if (engine::beyond_longest_projection(first, *change_month)) {
    return std::unexpected(db::WriteError::invalid(std::string(engine::kTooFarAheadText)));
  }
  const engine::Date end = engine::add_months(*change_month, kWindowMonthsAfterChange);

  auto series = [&](const db::ChangeStep& step) {
    return project_stream_series(conn, first, end, *change_month, count, stream_id, step);
  };
  // The proposed change replaces whatever sits at its place, so each series
  // shows it where a save would put it; `existing` then tells the page which
  // stored change a save would have to edit instead.
  auto with_change = [&](bool one_month) {
    return [&, one_month](sqlite::Connection& c) -> db::WriteResult<void> {
      IncomeChange change{stream_id, *month, amount.kind, amount.value, one_month, std::nullopt, std::nullopt};
      auto id = upsert_income_change(c, change, *month, true);
      if (!id) return std::unexpected(id.error());
      return {};
    };
  };

  auto current = series([](sqlite::Connection&) -> db::WriteResult<void> { return {}; });
  if (!current) return std::unexpected(current.error());
  auto this_month_only = series(with_change(true));
  if (!this_month_only) return std::unexpected(this_month_only.error());
  auto onward = series(with_change(false));
  if (!onward) return std::unexpected(onward.error());

  auto existing_one_month = db::existing_change(conn, "income", stream_id, *month, true);
  if (!existing_one_month) return std::unexpected(existing_one_month.error());
  auto existing_onward = db::existing_change(conn, "income", stream_id, *month, false);
  if (!existing_onward) return std::unexpected(existing_onward.error());

  nlohmann::json answer = nlohmann::json::object();
  answer["income_stream_id"] = stream_id;
  answer["month"] = *month;
  answer["current"] = std::move(*current);
  answer["this_month_only"] = std::move(*this_month_only);
  answer["onward"] = std::move(*onward);
  answer["existing"] = {{"this_month_only", std::move(*existing_one_month)}, {"onward", std::move(*existing_onward)}};
  return answer;
}

}  // namespace income
