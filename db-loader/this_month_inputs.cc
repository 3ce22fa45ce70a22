// The live plan as the one-month checklist reads it, and the end year of the
// default projection.
#include <fmt/format.h>

#include "db-loader/read_util.h"
#include "db-loader/readers.h"
#include "db-loader/this_month_readers.h"

namespace loader {

using engine::Id;

LoadResult<std::map<Id, bool>> read_bill_locks(sqlite::Connection& conn) {
  LOADER_TRY(st, conn.prepare("SELECT id, is_locked FROM bills WHERE is_active = 1 AND sandbox_session_id IS NULL"));
  std::map<Id, bool> out;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(locked, st.get_int(1));
    out.insert_or_assign(id, locked != 0);
  }
  return out;
}

LoadResult<std::map<std::pair<Id, engine::Date>, double>> read_completion_amounts_by_month(
    sqlite::Connection& conn, std::string_view event_type) {
  // Several rows of one item and month (one per occurrence) share a key;
  // reading them in id order makes the newest one win every time.
  LOADER_TRY(st, conn.prepare("SELECT event_id, month, amount FROM event_completions WHERE event_type = ?1 "
                              "AND amount IS NOT NULL ORDER BY id"));
  LOADER_CHECK(st.bind_all({std::string(event_type)}));
  struct Raw {
    Id id;
    std::string month;
    double amount;
  };
  std::vector<Raw> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(month, st.get_text(1));
    LOADER_TRY(amount, st.get_float(2));
    raw.push_back(Raw{id, std::move(month), amount});
  }
  std::map<std::pair<Id, engine::Date>, double> out;
  for (const auto& r : raw) {
    LOADER_TRY(month, parse_stored_date(r.month));
    out.insert_or_assign({r.id, month}, r.amount);
  }
  return out;
}

LoadResult<std::map<engine::CompletionKey, Id>> read_completion_rows(sqlite::Connection& conn) {
  // Occurrences outside 0..5 are clamped, so two rows can share a key; in id
  // order the newest row's id is the one kept.
  LOADER_TRY(st, conn.prepare(fmt::format("SELECT event_type, event_id, month, {}, id FROM event_completions "
                                          "ORDER BY id",
                                          completion_occurrence_column(conn))));
  struct Raw {
    std::string type;
    Id event_id;
    std::string month;
    std::int64_t occurrence;
    Id id;
  };
  std::vector<Raw> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(type, st.get_text(0));
    LOADER_TRY(event_id, st.get_int(1));
    LOADER_TRY(month, st.get_text(2));
    LOADER_TRY(occurrence, st.get_int(3));
    LOADER_TRY(id, st.get_int(4));
    raw.push_back(Raw{std::move(type), event_id, std::move(month), occurrence, id});
  }
  std::map<engine::CompletionKey, Id> out;
  for (auto& r : raw) {
    LOADER_TRY(month, parse_stored_date(r.month));
    // Another event type can never be asked for.
    auto type = engine::event_type_of(r.type);
    if (!type) continue;
    out.insert_or_assign(engine::CompletionKey{*type, r.event_id, month, clamp_occurrence(r.occurrence)}, r.id);
  }
  return out;
}

LoadResult<std::map<std::pair<Id, engine::Date>, std::vector<engine::SpendingEntry>>> read_spending_entries(
    sqlite::Connection& conn) {
  LOADER_TRY(st, conn.prepare("SELECT bill_id, month, id, amount, label FROM spending_entries ORDER BY id"));
  struct Raw {
    Id bill;
    std::string month;
    engine::SpendingEntry entry;
  };
  std::vector<Raw> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(bill, st.get_int(0));
    LOADER_TRY(month, st.get_text(1));
    LOADER_TRY(id, st.get_int(2));
    LOADER_TRY(amount, st.get_float(3));
    LOADER_TRY(label, st.get_optional_text(4));
    raw.push_back(Raw{bill, std::move(month), engine::SpendingEntry{id, amount, std::move(label)}});
  }
  std::map<std::pair<Id, engine::Date>, std::vector<engine::SpendingEntry>> out;
  for (auto& r : raw) {
    LOADER_TRY(month, parse_stored_date(r.month));
    out[{r.bill, month}].push_back(std::move(r.entry));
  }
  return out;
}

namespace {

LoadResult<engine::ThisMonthInputs> read_this_month_inputs(sqlite::Connection& conn) {
  const Sandbox live;
  engine::ThisMonthInputs in;
  LOADER_TRY(accounts, read_accounts(conn));
  in.accounts = std::move(accounts);
  LOADER_TRY(scenarios, read_scenarios(conn));
  LOADER_TRY(baseline, find_baseline_scenario(scenarios));
  in.baseline_scenario_id = baseline;
  LOADER_TRY(switches, read_scenario_switches(conn, live));
  in.scenario_switches = std::move(switches);
  LOADER_TRY(streams, read_income_streams(conn, live));
  in.income_streams = std::move(streams);
  LOADER_TRY(income_changes, read_amount_changes(conn, "income", live));
  in.income_changes = std::move(income_changes);
  LOADER_TRY(bills, read_bills(conn, live));
  in.bills = std::move(bills);
  LOADER_TRY(locks, read_bill_locks(conn));
  in.bill_locks = std::move(locks);
  LOADER_TRY(overrides, read_monthly_overrides(conn));
  in.monthly_overrides = std::move(overrides);
  LOADER_TRY(bill_changes, read_amount_changes(conn, "bill", live));
  in.bill_changes = std::move(bill_changes);
  LOADER_TRY(income_items, read_one_time_income(conn, live));
  in.one_time_income = std::move(income_items);
  LOADER_TRY(expense_items, read_one_time_expenses(conn, live));
  in.one_time_expenses = std::move(expense_items);
  LOADER_TRY(transfers, read_transfers(conn, live));
  in.transfers = std::move(transfers);
  LOADER_TRY(by_month, read_completion_amounts_by_month(conn, "transfer"));
  in.transfer_completions_by_month = std::move(by_month);
  LOADER_TRY(bill_amounts, read_completion_amounts_by_month(conn, "bill"));
  in.bill_completions_by_month = std::move(bill_amounts);
  LOADER_TRY(completion_ids, read_completion_rows(conn));
  in.completion_ids = std::move(completion_ids);
  LOADER_TRY(spending, read_spending_entries(conn));
  in.spending_entries = std::move(spending);
  return in;
}

}  // namespace

LoadResult<engine::ThisMonthInputs> load_this_month_inputs(const std::string& path) {
  LOADER_TRY(conn, open_plan_readonly(path));
  return read_this_month_inputs(conn);
}

LoadResult<std::int64_t> read_projection_end_year(const std::string& path) {
  LOADER_TRY(conn, open_plan_readonly(path));
  return read_projection_end_year(conn);
}

LoadResult<std::int64_t> read_projection_end_year(sqlite::Connection& conn) {
  LOADER_TRY(st, conn.prepare("SELECT projection_end_year FROM user_settings ORDER BY id LIMIT 1"));
  LOADER_TRY(row, st.step());
  if (!row) return 2069;  // the default end year when settings were never written
  LOADER_TRY(year, st.get_int(0));
  return year;
}

std::optional<engine::Date> default_projection_end(std::int64_t end_year, engine::Date current) {
  // An end year the calendar has caught up with (a year chosen as "next
  // year" lasts only until New Year) would leave the default forecast
  // nothing to run; it then runs to the first January still ahead. The
  // stored year stays as the user chose it.
  if (const std::int64_t this_year = static_cast<int>(current.year()); end_year <= this_year) end_year = this_year + 1;
  // The calendar type holds years -32767 to 32767 only; test before
  // converting so an out-of-range stored year cannot wrap into a valid one.
  if (end_year < -32767 || end_year > 32767) return std::nullopt;
  const engine::Date jan1{std::chrono::year{static_cast<int>(end_year)}, std::chrono::January, std::chrono::day{1}};
  if (!jan1.ok() || !engine::in_plan_years(jan1)) return std::nullopt;
  return jan1;
}

}  // namespace loader
