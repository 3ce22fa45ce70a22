// What an income change would do before it is saved: the stream's income
// month by month without it, with it for that month only, and with it from
// that month on, from the first month a save would change.
#include <algorithm>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/previews/preview_frame.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/income.h"
#include "engine/engine.h"

namespace income {
namespace {

// The months a series may show: the change month and the 25 after it, and
// before it every month of the window whose amount the change moves.
constexpr int kWindowMonthsAfterChange = 25;

// One row per projected month in which the stream pays, in month order.
using StreamRows = std::vector<std::pair<engine::Date, nlohmann::json>>;

// The stream's income in the projection of `plan` in every month of the
// window after `step` has written
// (inside the frame's rolled-back transaction). Months in which the stream
// pays nothing are left out.
db::WriteResult<StreamRows> project_stream_rows(sqlite::Connection& conn, engine::Date first, engine::Date end,
                                                std::optional<std::int64_t> plan, std::int64_t stream_id,
                                                const db::ChangeStep& step) {
  auto projection = db::load_and_project(conn, first, end, step, plan);
  if (!projection) return std::unexpected(projection.error());
  StreamRows rows;
  for (const auto& [month, pm] : projection->months) {
    if (auto entry = db::month_amount_row(stream_id, month, pm.income_applied)) {
      rows.emplace_back(month, std::move(*entry));
    }
  }
  return rows;
}

// The stream's row of `month`, or null when it pays nothing then.
nlohmann::json row_of(const StreamRows& rows, engine::Date month) {
  auto it =
      std::lower_bound(rows.begin(), rows.end(), month, [](const auto& row, engine::Date m) { return row.first < m; });
  if (it == rows.end() || it->first != month) return nullptr;
  return it->second;
}

// The first month before the change month whose row a saved change would
// alter (a percentage replaces the estimated raise of its whole year, so the
// months of that year before the change move too); the change month itself
// when there is none.
engine::Date first_changed_month(const StreamRows& current, const StreamRows& changed, engine::Date change_month) {
  std::set<engine::Date> months;
  for (const auto* rows : {&current, &changed}) {
    for (const auto& [month, row] : *rows) {
      if (month < change_month) months.insert(month);
    }
  }
  for (engine::Date month : months) {
    if (row_of(current, month) != row_of(changed, month)) return month;
  }
  return change_month;
}

// The series of one run: every row from `from` up to the change month, then
// at most count + 1 rows from the change month on. count is any unsigned
// 64-bit value: count + 1 would wrap to 0 at the top, so the largest count
// keeps every row of the window instead.
nlohmann::json series_of(const StreamRows& rows, engine::Date from, engine::Date change_month, std::uint64_t count) {
  const std::uint64_t keep = count == std::numeric_limits<std::uint64_t>::max() ? count : count + 1;
  nlohmann::json series = nlohmann::json::array();
  std::uint64_t kept = 0;
  for (const auto& [month, row] : rows) {
    if (month < from) continue;
    if (month >= change_month && kept++ >= keep) break;
    series.push_back(row);
  }
  return series;
}

}  // namespace

db::WriteResult<nlohmann::json> preview_income_change(sqlite::Connection& conn, std::int64_t stream_id,
                                                      std::string_view month_text, ChangeAmount amount,
                                                      std::uint64_t count, engine::Date today) {
  const engine::Date first = db::writer_month_start(today);
  auto month = db::parse_month(month_text, "effective_month");
  if (!month) return std::unexpected(month.error());
  auto change_month = engine::parse_date(*month);
  if (!change_month) return std::unexpected(db::WriteError::invalid("bad effective_month: " + *month));
  if (*change_month < first) return std::unexpected(db::month_past_refusal(*month, today));
  if (engine::beyond_longest_projection(first, *change_month)) {
    return std::unexpected(db::WriteError::invalid(std::string(engine::kTooFarAheadText)));
  }
  const engine::Date end = engine::add_months(*change_month, kWindowMonthsAfterChange);

  // The forecast the save moves: a what-if stream's is its session's.
  auto plan = db::plan_of_item(conn, db::RowKind::IncomeStream, stream_id);
  if (!plan) return std::unexpected(plan.error());
  auto rows = [&](const db::ChangeStep& step) { return project_stream_rows(conn, first, end, *plan, stream_id, step); };
  // The proposed change replaces whatever sits at its place, so each series
  // shows it where a save would put it, written by the save's own writer;
  // `existing` then tells the page which stored change a save would have to
  // edit instead.
  auto with_change = [&](bool one_month) {
    return [&, one_month](sqlite::Connection& c) -> db::WriteResult<void> {
      IncomeChange change{stream_id, *month, amount.kind, amount.value, one_month, std::nullopt, std::nullopt};
      auto id = upsert_income_change(c, change, *month, true);
      if (!id) return std::unexpected(id.error());
      return {};
    };
  };

  auto current = rows([](sqlite::Connection&) -> db::WriteResult<void> { return {}; });
  if (!current) return std::unexpected(current.error());
  auto this_month_only = rows(with_change(true));
  if (!this_month_only) return std::unexpected(this_month_only.error());
  auto onward = rows(with_change(false));
  if (!onward) return std::unexpected(onward.error());
  // The three series start together, at the first month either save would
  // change, so their rows stand side by side.
  const engine::Date from = std::min(first_changed_month(*current, *this_month_only, *change_month),
                                     first_changed_month(*current, *onward, *change_month));

  auto existing_one_month = db::existing_change(conn, "income", stream_id, *month, true);
  if (!existing_one_month) return std::unexpected(existing_one_month.error());
  auto existing_onward = db::existing_change(conn, "income", stream_id, *month, false);
  if (!existing_onward) return std::unexpected(existing_onward.error());

  nlohmann::json answer = nlohmann::json::object();
  answer["income_stream_id"] = stream_id;
  answer["month"] = *month;
  answer["current"] = series_of(*current, from, *change_month, count);
  answer["this_month_only"] = series_of(*this_month_only, from, *change_month, count);
  answer["onward"] = series_of(*onward, from, *change_month, count);
  answer["existing"] = {{"this_month_only", std::move(*existing_one_month)}, {"onward", std::move(*existing_onward)}};
  return answer;
}

}  // namespace income
