/*
 * Works out what a bill would cost under a proposed amount and returns the alternatives side by
 * side as one JSON object. The month and amount are checked first; then the same window and plan
 * are projected once per alternative, each run differing only in the change step handed to the
 * projection. Small helpers cut each projection down to this bill's rows, either from the asked
 * month on or for one month of the year. A seasonal bill gets a further pair of series for its
 * usual amount, with a note of whether another change overrides it. The first error ends the
 * preview, so no partial answer is returned.
 */
#include "db-writer/previews/bill_preview.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "db-writer/helpers.h"
#include "db-writer/previews/preview_frame.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/bill_schedule.h"
#include "engine/dates.h"

namespace bill_schedule {
namespace {

using db::WriteError;
using db::WriteResult;
using nlohmann::json;

// The span handed to every projection of one preview; sharing it keeps the series comparable month
// by month.
struct Window {
  engine::Date start;
  engine::Date end;
};

// The bill's amounts in the projection of `plan` from `first` on, in the
// months it is charged, at most `count` + 1 of them.
WriteResult<json> bill_amount_rows(sqlite::Connection& conn, const Window& window, std::optional<std::int64_t> plan,
                                   engine::Date first, std::uint64_t count, std::int64_t bill_id,
                                   const db::ChangeStep& step) {
  auto projection = db::load_and_project(conn, window.start, window.end, step, plan);
  if (!projection) return std::unexpected(projection.error());
  // The largest count would wrap to no rows at all; it asks for every month.
  const std::uint64_t limit = count == std::numeric_limits<std::uint64_t>::max() ? count : count + 1;
  json rows = json::array();
  for (const auto& [month, pm] : projection->months) {
    // The limit counts rows kept, not months visited, so skipped months use up none of it. A count
    // of 2 allows three rows, and a count of 0 still allows one.
    if (rows.size() >= limit) break;
    if (month < first) continue;
    if (auto row = db::month_amount_row(bill_id, month, pm.bills_applied)) rows.push_back(std::move(*row));
  }
  return rows;
}

// The bill's amounts in every projected month with the month of the year of
// `asked`, earlier years included.
WriteResult<json> same_month_rows(sqlite::Connection& conn, const Window& window, std::optional<std::int64_t> plan,
                                  engine::Date asked, std::int64_t bill_id, const db::ChangeStep& step) {
  auto projection = db::load_and_project(conn, window.start, window.end, step, plan);
  if (!projection) return std::unexpected(projection.error());
  json rows = json::array();
  for (const auto& [month, pm] : projection->months) {
    // Only the month of the year is compared: asking for March 2026 also keeps March 2027, and
    // March 2025 if the window reaches back that far.
    if (month.month() != asked.month()) continue;
    if (auto row = db::month_amount_row(bill_id, month, pm.bills_applied)) rows.push_back(std::move(*row));
  }
  return rows;
}

// Finds the lasting change in force at `month`: the latest one effective on or before it, the
// highest id winning a tie. With changes from January and June, asking for September gives June's.
// One-month changes, endings and sandbox rows are passed over. Months are compared as text, so
// `month` must be in the stored form.
WriteResult<json> governing_bill_change(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month) {
  using loader::ColumnRead;
  auto row = db::read_first_row(conn,
                                "SELECT id, kind, value, effective_month FROM amount_changes "
                                "WHERE item_type = 'bill' AND item_id = ?1 AND effective_month <= ?2 "
                                "AND sandbox_session_id IS NULL AND one_month = 0 AND kind <> 'ends' "
                                "ORDER BY effective_month DESC, id DESC LIMIT 1",
                                {bill_id, std::string(month)},
                                {{"id", ColumnRead::Int},
                                 {"kind", ColumnRead::Text},
                                 {"value", ColumnRead::OptionalNumber},
                                 {"effective_month", ColumnRead::Text}});
  if (!row) return std::unexpected(row.error());
  // Finding no such change is an ordinary answer, given as JSON null and not as an error.
  if (!*row) return json(nullptr);
  return std::move(**row);
}

// A bill whose seasonal flag cannot be read counts as not seasonal.
bool is_seasonal(sqlite::Connection& conn, std::int64_t bill_id) {
  auto flag = conn.query_int("SELECT is_seasonal FROM bills WHERE id = ?1", {bill_id});
  return flag && *flag != 0;
}

// Year and month are added as a pair so that the year carries: November 2025 plus 25 months is
// December 2027. The day is kept as it is, so a late day could land on a date that does not exist.
engine::Date add_months(engine::Date d, int months) {
  return (std::chrono::year_month{d.year(), d.month()} + std::chrono::months{months}) / d.day();
}

}  // namespace

WriteResult<json> preview_bill_change(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                      std::uint64_t count, double amount, engine::Date today) {
  const engine::Date current = db::writer_month_start(today);
  auto normalised = db::parse_month(month, "effective_month");
  if (!normalised) return std::unexpected(normalised.error());
  auto asked = engine::parse_date(*normalised);
  if (!asked) return std::unexpected(WriteError::invalid(fmt::format("bad effective_month: {}", *normalised)));
  if (auto ok = db::check_month_not_past(*normalised, today); !ok) return std::unexpected(ok.error());
  // The window's end is derived from the asked month, so this check also bounds how far each run
  // below has to project.
  if (engine::beyond_longest_projection(current, *asked)) {
    return std::unexpected(WriteError::invalid(std::string(engine::kTooFarAheadText)));
  }
  if (auto ok = db::check_amount_not_negative({amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({amount}); !ok) return std::unexpected(ok.error());
  // The save refuses a bill that does not exist; a preview of one would
  // answer empty series as if the change did nothing. A what-if bill's
  // change moves its session's forecast, which is the one projected.
  auto plan = db::plan_of_item(conn, db::RowKind::Bill, bill_id);
  if (!plan) return std::unexpected(plan.error());
  // Twenty-five months past the asked one leave room for the same month one and two years later:
  // from March 2026 the window ends in April 2028, beyond March 2028.
  const Window window{current, add_months(*asked, 25)};
  const std::string& m = *normalised;

  const db::ChangeStep before = nullptr;
  // This step and the next differ only in the last argument, true for a change of one month and
  // false for one that lasts.
  const db::ChangeStep one_month = [&](sqlite::Connection& c) {
    return db::upsert_bill_change(c, bill_id, db::ChangeSource::User, m, amount, std::nullopt, true);
  };
  const db::ChangeStep onward = [&](sqlite::Connection& c) {
    return db::upsert_bill_change(c, bill_id, db::ChangeSource::User, m, amount, std::nullopt, false);
  };

  json answer = json::object();
  answer["bill_id"] = bill_id;
  answer["month"] = m;
  // JSON has no number for NaN or infinity, so such an amount is answered as null.
  answer["amount"] = std::isfinite(amount) ? json(amount) : json(nullptr);
  const std::pair<const char*, const db::ChangeStep*> runs[] = {
      {"current", &before}, {"this_month_only", &one_month}, {"onward", &onward}};
  for (auto [key, step] : runs) {
    auto rows = bill_amount_rows(conn, window, *plan, *asked, count, bill_id, *step);
    if (!rows) return std::unexpected(rows.error());
    answer[key] = std::move(*rows);
  }

  // The key is present for every bill; null tells the reader that the bill is not treated as
  // seasonal.
  answer["usual"] = nullptr;
  if (is_seasonal(conn, bill_id)) {
    const db::ChangeStep usual = [&](sqlite::Connection& c) { return set_usual_amount_row(c, bill_id, m, amount); };
    auto after = same_month_rows(conn, window, *plan, *asked, bill_id, usual);
    if (!after) return std::unexpected(after.error());
    // The usual amount is blocked when the asked month still projects to something else after it
    // is set: asking for 120 and getting 95 is blocked, while 120.004 is within the half-cent
    // tolerance. A month with no row, or with an amount that is not a number, leaves this false.
    bool blocked = false;
    for (const auto& row : *after) {
      if (row["month"] != m) continue;
      blocked = row["amount"].is_number() && std::abs(row["amount"].get<double>() - amount) >= 0.005;
      break;
    }
    json governed_by = nullptr;
    if (blocked) {
      auto g = governing_bill_change(conn, bill_id, m);
      if (!g) return std::unexpected(g.error());
      governed_by = std::move(*g);
    }
    // The null step gives the same months without the change, so `now` and `after` can be compared
    // year by year.
    auto now = same_month_rows(conn, window, *plan, *asked, bill_id, before);
    if (!now) return std::unexpected(now.error());
    json usual_answer = json::object();
    usual_answer["now"] = std::move(*now);
    usual_answer["after"] = std::move(*after);
    usual_answer["blocked"] = blocked;
    usual_answer["governed_by"] = std::move(governed_by);
    answer["usual"] = std::move(usual_answer);
  }

  json existing = json::object();
  // The flag matches the one given to the upsert steps, so each key here reports on the same kind
  // of change as the series of that name.
  for (auto [key, flag] : {std::pair{"this_month_only", true}, std::pair{"onward", false}}) {
    auto e = db::existing_change(conn, "bill", bill_id, m, flag);
    if (!e) return std::unexpected(e.error());
    existing[key] = std::move(*e);
  }
  answer["existing"] = std::move(existing);
  return answer;
}

}  // namespace bill_schedule
