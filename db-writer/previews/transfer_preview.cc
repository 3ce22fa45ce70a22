/*
 * Answers what saving a transfer would do, as JSON with the month's result, low balances of the
 * From account, the first short month and how the rule plays out. preview_transfer writes the
 * request with the save's own writer inside a rolled-back transaction and projects the plan there.
 * After the rollback it gathers the Facts, from the form for a create or update and from the
 * stored row for a change, and preview_answer derives the figures from the projected months. The
 * id the writer returned ties the two halves together, since it picks the transfer's results out
 * of each month.
 */
#include "db-writer/previews/transfer_preview.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/previews/preview_frame.h"

namespace transfers {
namespace {

using db::WriteError;
using db::WriteResult;
using engine::Date;
using nlohmann::json;

// What the figures need to know of the previewed transfer.
struct Facts {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool once = false;
  bool above = false;
  double keep = 0.0;
  Date start{};
  std::optional<Date> end;
};

// JSON has no way to write NaN or infinity, so such a figure is sent as null.
json num(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The end month only means something for a monthly transfer: a one-time
// transfer ends in its own month whatever the form still holds, so its text
// is not read (a create that would succeed must preview too).
WriteResult<Facts> facts_of_input(const TransferInput& input) {
  Facts f;
  f.from = input.from_account_id;
  f.to = input.to_account_id;
  f.once = input.frequency == "once";
  f.above = input.amount_mode == "above";
  f.keep = input.keep_at_least.value_or(0.0);
  auto start = month_field_date(input.start_month, "start_month");
  if (!start) return std::unexpected(start.error());
  f.start = *start;
  if (!f.once && input.end_month) {
    auto end = month_field_date(*input.end_month, "end_month");
    if (!end) return std::unexpected(end.error());
    f.end = *end;
  }
  return f;
}

// A change is previewed against the transfer as stored, read after the
// rollback.
WriteResult<Facts> facts_of_change(sqlite::Connection& conn, const TransferChangeInput& change) {
  // The column order matters, because the reads below fetch each value by its position in this
  // list.
  auto stmt = db::from_sqlite(conn.prepare(
      "SELECT from_account_id, to_account_id, frequency, amount_mode, keep_at_least, end_month FROM transfers WHERE "
      "id = ?1"));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = db::from_sqlite(stmt->bind_all({change.transfer_id})); !b) return std::unexpected(b.error());
  auto more = db::from_sqlite(stmt->step());
  if (!more) return std::unexpected(more.error());
  // A transfer that is not there counts as a database error, not as invalid input.
  if (!*more) return std::unexpected(WriteError::sqlite(sqlite::no_rows_error()));
  auto from = db::from_sqlite(stmt->get_int(0));
  if (!from) return std::unexpected(from.error());
  auto to = db::from_sqlite(stmt->get_int(1));
  if (!to) return std::unexpected(to.error());
  auto frequency = db::from_sqlite(stmt->get_text(2));
  if (!frequency) return std::unexpected(frequency.error());
  auto mode = db::from_sqlite(stmt->get_text(3));
  if (!mode) return std::unexpected(mode.error());
  auto keep = db::from_sqlite(stmt->get_optional_float(4));
  if (!keep) return std::unexpected(keep.error());
  auto end = db::from_sqlite(stmt->get_optional_text(5));
  if (!end) return std::unexpected(end.error());

  Facts f;
  f.from = *from;
  f.to = *to;
  f.once = *frequency == "once";
  f.above = *mode == "above";
  f.keep = keep->value_or(0.0);
  auto start = month_field_date(change.effective_month, "effective_month");
  if (!start) return std::unexpected(start.error());
  f.start = *start;
  // Both NULL and an empty text mean that the transfer has no end month. The start comes from the
  // change's effective month, so the figures begin where the change does.
  if (!f.once && *end && !(*end)->empty()) {
    auto end_date = month_field_date(**end, "end_month");
    if (!end_date) return std::unexpected(end_date.error());
    f.end = *end_date;
  }
  return f;
}

using Months = std::map<Date, engine::ProjectionMonth>;

// The projected months from `first` through `last`, both included; none at
// all when `last` is before `first` (a transfer that ended before the
// window), so a walk over them always ends.
struct MonthRange {
  // These iterators point into the projection's own map, so a range must not outlive the
  // projection or be kept across a change to it.
  Months::const_iterator b;
  Months::const_iterator e;
  Months::const_iterator begin() const { return b; }
  Months::const_iterator end() const { return e; }
};

MonthRange months_between(const Months& months, Date first, Date last) {
  if (last < first) return {months.end(), months.end()};
  return {months.lower_bound(first), months.upper_bound(last)};
}

// Null means the month holds no result for this transfer, and callers have to allow for that.
// Otherwise the pointer leads into the month itself and is valid as long as the projection.
const engine::TransferResult* result_for(const engine::ProjectionMonth& m, std::int64_t id) {
  for (const auto& r : m.transfers) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

std::optional<double> balance_of(const engine::ProjectionMonth& m, std::int64_t account) {
  auto it = m.account_balances.find(account);
  if (it == m.account_balances.end()) return std::nullopt;
  return it->second;
}

// Whole calendar months from one date to the other, negative when `to` is earlier: June to
// September is 3, and December to the next January is 1.
int distance(Date from, Date to) { return engine::month_index(to) - engine::month_index(from); }

json this_month_of(const Months& months, Date w, std::int64_t id) {
  auto it = months.find(w);
  if (it == months.end()) return nullptr;
  const auto* r = result_for(it->second, id);
  if (r == nullptr) return nullptr;
  return {{"planned", r->planned ? num(*r->planned) : json(nullptr)},
          {"moved", num(r->moved)},
          {"reason", std::string(engine::transfer_reason_text(r->reason))}};
}

json first_short_of(const Months& months, Date w, std::int64_t id) {
  // Scans to the end of the projection and not just the check window, so a shortfall years ahead
  // is still found. With 200 planned and 150 moved, `need` is 50. Months without a result are
  // skipped.
  for (auto it = months.lower_bound(w); it != months.end(); ++it) {
    const auto* r = result_for(it->second, id);
    if (r == nullptr) continue;
    if (r->reason == engine::TransferReason::Short || r->reason == engine::TransferReason::Nothing) {
      const double planned = r->planned.value_or(0.0);
      return {{"month", engine::month_text(it->first)},
              {"planned", num(planned)},
              {"moved", num(r->moved)},
              {"need", num(engine::round2(planned - r->moved))}};
    }
  }
  return nullptr;
}

// The first run of consecutive months in which the From account is below 0
// (in cents), within the dip window; months lacking the account count as 0.
json dip_of(const Months& months, const Facts& f, Date w, Date last) {
  struct Low {
    Date month;
    double balance;
  };
  std::vector<Low> collected;
  for (const auto& [month, m] : months_between(months, w, last)) {
    const double b = balance_of(m, f.from).value_or(0.0);
    if (engine::below_zero(b)) collected.push_back({month, b});
  }
  if (collected.empty()) return nullptr;
  // Counts the months that follow each other without a gap from the first low one. If July, August
  // and October are below zero, the run is 2 and October is reported through other_months as 1.
  std::size_t run = 1;
  while (run < collected.size() && distance(collected[run - 1].month, collected[run].month) == 1) ++run;
  std::size_t lowest = 0;
  // Looks at the first run alone, so a deeper low in a later run does not show up here. On a tie
  // the earlier month stays.
  for (std::size_t i = 1; i < run; ++i) {
    if (collected[i].balance < collected[lowest].balance) lowest = i;
  }
  const double low = collected[lowest].balance;
  // Whole dollars that would bring the account back to its floor, offered
  // only when the To account could hand them back in the run's first month.
  const double need = std::ceil(f.keep - low);
  json pull_back = nullptr;
  if (auto first = months.find(collected[0].month); first != months.end()) {
    auto to = balance_of(first->second, f.to);
    if (to && *to >= need) pull_back = num(need);
  }
  return {{"first", engine::month_text(collected[0].month)},
          {"last", engine::month_text(collected[run - 1].month)},
          {"lowest", num(engine::round2(low))},
          {"lowest_month", engine::month_text(collected[lowest].month)},
          {"other_months", static_cast<std::int64_t>(collected.size() - run)},
          {"pull_back", pull_back}};
}

json rule_of(const Months& months, const Facts& f, Date w, std::int64_t id) {
  // W and the 59 months after it make 60 in all, so a W of June 2026 looks ahead through May 2031.
  const Date horizon = engine::add_months(w, 59);
  std::optional<Date> stops;
  // The first month in which the engine reports the transfer as done, or nothing remaining, takes
  // precedence over the end month. A `remaining` without a value says nothing about stopping.
  for (const auto& [month, m] : months_between(months, w, horizon)) {
    const auto* r = result_for(m, id);
    if (r != nullptr && (r->reason == engine::TransferReason::Done || (r->remaining && *r->remaining <= 0))) {
      stops = month;
      break;
    }
  }
  // An end month past the horizon is not reported, so `stops` stays null and the figures cover the
  // first twelve months instead.
  if (!stops && f.end && *f.end <= horizon) stops = f.end;
  // An end before W gives a last month before W: the ranges below are then
  // empty, so nothing has moved and there is no dip.
  const Date last = stops ? *stops : engine::add_months(w, 11);

  double moved = 0.0;
  // Adds the unrounded amounts and rounds once in the answer, so small rounding differences do not
  // pile up over the months.
  for (const auto& [month, m] : months_between(months, w, last)) {
    if (const auto* r = result_for(m, id)) moved += r->moved;
  }
  json to_balance = nullptr;
  // Stays null when the projection has no such month, or when the To account has no balance in it.
  if (auto it = months.find(last); it != months.end()) {
    if (auto b = balance_of(it->second, f.to)) to_balance = num(engine::round2(*b));
  }
  json dip = nullptr;
  // A rule that stops is watched for three more months: if it stops in September, a dip is looked
  // for through December. Without a stop the search ends with the twelve months.
  if (f.above) dip = dip_of(months, f, w, stops ? engine::add_months(last, 3) : last);
  return {{"keep", num(f.keep)},
          {"moved", num(engine::round2(moved))},
          {"stops", stops ? json(engine::month_text(*stops)) : json(nullptr)},
          {"to_balance", to_balance},
          {"dip", dip}};
}

json preview_answer(const engine::Projection& projection, const Facts& f, Date current, std::int64_t id) {
  const Months& months = projection.months;
  // A transfer starting later is judged from its own first month, and one that started in the past
  // from the current month.
  const Date w = std::max(current, f.start);

  // The check window: W and the three calendar months after it.
  std::vector<std::pair<Date, const engine::ProjectionMonth*>> window;
  for (auto it = months.lower_bound(w); it != months.end() && distance(w, it->first) < 4; ++it) {
    window.emplace_back(it->first, &it->second);
  }
  const Date checked_through = window.empty() ? w : window.back().first;

  json below_zero = {{"first", nullptr}, {"last", nullptr}, {"lowest", nullptr}, {"lowest_month", nullptr}};
  std::optional<std::pair<Date, double>> lowest_below;
  json lowest_balance = nullptr;
  std::optional<std::pair<Date, double>> lowest_any;
  for (const auto& [month, m] : window) {
    const auto b = balance_of(*m, f.from);
    // `first` and `last` are the outer low months and may have better ones between them: with June
    // and September below zero, the span is June to September even if July is fine.
    if (b && engine::below_zero(*b)) {
      if (below_zero["first"].is_null()) below_zero["first"] = engine::month_text(month);
      below_zero["last"] = engine::month_text(month);
      if (!lowest_below || *b < lowest_below->second) lowest_below = {month, *b};
    }
    // An account missing from the month counts as 0 for the lowest balance, whereas the below-zero
    // figures above skip such a month. On a tie the earlier month stays, and amounts are compared
    // before rounding.
    const double counted = b.value_or(0.0);
    if (!lowest_any || counted < lowest_any->second) lowest_any = {month, counted};
  }
  if (lowest_below) {
    below_zero["lowest"] = num(engine::round2(lowest_below->second));
    below_zero["lowest_month"] = engine::month_text(lowest_below->first);
  }
  if (lowest_any) {
    lowest_balance = {{"month", engine::month_text(lowest_any->first)},
                      {"amount", num(engine::round2(lowest_any->second))}};
  }

  json first_short = nullptr;
  json rule = nullptr;
  // A one-time transfer gets neither figure, so both stay null. An "above" transfer gets no
  // first_short, and its rule may carry a dip instead.
  if (!f.once) {
    if (!f.above) first_short = first_short_of(months, w, id);
    rule = rule_of(months, f, w, id);
  }
  return {{"from_account_id", f.from},
          {"month", engine::month_text(w)},
          {"this_month", this_month_of(months, w, id)},
          {"below_zero", below_zero},
          {"checked_through", engine::month_text(checked_through)},
          {"lowest_balance", lowest_balance},
          {"first_short", first_short},
          {"rule", rule}};
}

}  // namespace

// The text goes through parse_month first and its result is then parsed as a date, so both checks
// must pass. `field` is the name used in the error, which lets one function serve start, end and
// effective months.
WriteResult<Date> month_field_date(std::string_view text, std::string_view field) {
  auto month = db::parse_month(text, field);
  if (!month) return std::unexpected(month.error());
  auto date = engine::parse_date(*month);
  if (!date) return std::unexpected(WriteError::invalid(fmt::format("bad {}: {}", field, date.error())));
  return *date;
}

// Runs the writer that matches the request and returns the transfer's id, which for a create is
// known only after the insert. It opens no transaction here, so the caller decides whether the
// write is kept.
WriteResult<std::int64_t> write_previewed_change(sqlite::Connection& conn, const TransferPreviewRequest& request,
                                                 std::string_view current_month) {
  if (const auto* create = std::get_if<PreviewCreate>(&request)) return create_transfer(conn, create->input);
  if (const auto* update = std::get_if<PreviewUpdate>(&request)) {
    auto done = apply_transfer_update(conn, update->id, update->input, update->moved_so_far);
    if (!done) return std::unexpected(done.error());
    return update->id;
  }
  // std::get throws for any other kind of request, so a new kind needs its own branch above, and
  // another where preview_transfer picks the facts.
  const auto& change = std::get<PreviewChange>(request).change;
  auto written = set_transfer_change(conn, change, current_month);
  if (!written) return std::unexpected(written.error());
  return change.transfer_id;
}

WriteResult<json> preview_transfer(sqlite::Connection& conn, const TransferPreviewRequest& request,
                                   Date current_month) {
  const std::string current_text = engine::month_text(current_month);
  // Projects through December forty years on, so a current month in 2026 runs to December 2066.
  // This leaves room for the 60-month horizon and for a transfer that starts well in the future.
  const Date end = engine::make_date(static_cast<int>(current_month.year()) + 40, 12, 1);
  std::int64_t id = 0;
  auto projection = db::in_rolled_back_transaction(conn, [&]() -> WriteResult<engine::Projection> {
    auto written = write_previewed_change(conn, request, current_text);
    if (!written) return std::unexpected(written.error());
    // Kept outside the lambda because the id is needed after the rollback. For a create the row is
    // gone by then, but the projection still lists its results under this id.
    id = *written;
    // The forecast the save moves: the session of a what-if transfer, or of
    // a what-if change of a live one.
    const auto* change = std::get_if<PreviewChange>(&request);
    // A session named by the change itself wins; otherwise the transfer's own plan is looked up.
    // The lookup has to happen before the rollback, since a newly created transfer exists only
    // until then.
    auto plan = change != nullptr && change->change.sandbox_session_id
                    ? WriteResult<std::optional<std::int64_t>>(change->change.sandbox_session_id)
                    : db::plan_of_item(conn, db::RowKind::Transfer, id);
    if (!plan) return std::unexpected(plan.error());
    auto loaded = db::project_plan(conn, current_month, end, *plan);
    if (!loaded) return std::unexpected(loaded.error());
    return std::move(loaded->projection);
  });
  if (!projection) return std::unexpected(projection.error());

  WriteResult<Facts> facts = [&]() -> WriteResult<Facts> {
    if (const auto* create = std::get_if<PreviewCreate>(&request)) return facts_of_input(create->input);
    if (const auto* update = std::get_if<PreviewUpdate>(&request)) return facts_of_input(update->input);
    return facts_of_change(conn, std::get<PreviewChange>(request).change);
  }();
  if (!facts) return std::unexpected(facts.error());
  return preview_answer(*projection, *facts, current_month, id);
}

}  // namespace transfers
