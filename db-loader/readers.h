// The readers that turn one table (or a small group) into the engine's input
// records. Each reads through the connection it is given, collects its rows
// before converting them, and changes nothing. Private to the loader; the
// public entry points are `load_plan_inputs` and `load_this_month_inputs`.
#pragma once

#ifndef MERIVANE_DB_LOADER_INSIDE
#error "db-loader's own header: outside the module include db-loader/db_loader.h"
#endif

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db-loader/db_loader.h"

namespace loader {

using Sandbox = std::optional<engine::Id>;

LoadResult<std::map<engine::Id, engine::Account>> read_accounts(sqlite::Connection& conn);
LoadResult<std::map<engine::Id, engine::Scenario>> read_scenarios(sqlite::Connection& conn);
LoadResult<engine::Id> find_baseline_scenario(const std::map<engine::Id, engine::Scenario>& scenarios);
LoadResult<std::vector<engine::IncomeStream>> read_income_streams(sqlite::Connection& conn, Sandbox sandbox);
// `item_type` is "income" or "bill".
LoadResult<std::map<engine::Id, std::vector<engine::AmountChange>>> read_amount_changes(sqlite::Connection& conn,
                                                                                        std::string_view item_type,
                                                                                        Sandbox sandbox);
LoadResult<std::vector<engine::ScenarioSwitch>> read_scenario_switches(sqlite::Connection& conn, Sandbox sandbox);

LoadResult<std::vector<engine::Bill>> read_bills(sqlite::Connection& conn, Sandbox sandbox);
// An expression on a row of `bills`: whether it is the payment bill of the
// account it pays into (`find_payment_bill`).
std::string payment_bill_flag(sqlite::Connection& conn);
LoadResult<std::map<engine::Id, std::map<int, double>>> read_monthly_overrides(sqlite::Connection& conn);

// "occurrence", or "0" for files whose completions predate the column.
std::string completion_occurrence_column(sqlite::Connection& conn);
// Rows of another event type than the five are read (and their columns
// checked) but left out: no lookup can ever ask for them.
LoadResult<engine::CompletionSet> read_completions(sqlite::Connection& conn);
LoadResult<std::vector<engine::OneTimeItem>> read_one_time_income(sqlite::Connection& conn, Sandbox sandbox);
LoadResult<std::vector<engine::OneTimeItem>> read_one_time_expenses(sqlite::Connection& conn, Sandbox sandbox);
LoadResult<std::vector<engine::Transfer>> read_transfers(sqlite::Connection& conn, Sandbox sandbox);
LoadResult<std::map<engine::Id, double>> read_transfer_completion_sums(sqlite::Connection& conn);
LoadResult<std::optional<engine::Id>> read_default_account_id(sqlite::Connection& conn);
LoadResult<std::map<engine::Id, double>> read_spending_sums(sqlite::Connection& conn, engine::Date month);

// Completion occurrences are stored 0..5; anything outside is pulled back in.
std::uint8_t clamp_occurrence(std::int64_t stored);

}  // namespace loader
