/*
 * Fills an engine::Plan from a plan database, one reader at a time, and returns the first error
 * met in place of a half-filled plan. load_plan opens the file by path and hands its connection to
 * load_plan_inputs, which also works on a connection the caller already holds. A caller that has
 * since changed bill changes can refresh that part of its plan, or ask which live scenario applies
 * in a month without building a plan.
 */
#include "db-loader/read_util.h"
#include "db-loader/readers.h"

namespace loader {

LoadResult<engine::Plan> load_plan_inputs(sqlite::Connection& conn, engine::Date month,
                                          std::optional<engine::Id> sandbox) {
  // The order is fixed so that a damaged file always reports the same first
  // error. No transaction is touched here: previews call this inside theirs.
  engine::Plan plan;
  LOADER_TRY(accounts, read_accounts(conn));
  plan.accounts = std::move(accounts);
  LOADER_TRY(scenarios, read_scenarios(conn));
  plan.scenarios = std::move(scenarios);
  // Searches the scenarios stored just above, so it must follow them. A file with no baseline
  // fails here.
  LOADER_TRY(baseline, find_baseline_scenario(plan.scenarios));
  plan.baseline_scenario_id = baseline;
  LOADER_TRY(streams, read_income_streams(conn, sandbox));
  plan.income_streams = std::move(streams);
  LOADER_TRY(income_changes, read_amount_changes(conn, "income", sandbox));
  plan.income_changes = std::move(income_changes);
  LOADER_TRY(switches, read_scenario_switches(conn, sandbox));
  plan.scenario_switches = std::move(switches);
  LOADER_TRY(bills, read_bills(conn, sandbox));
  plan.bills = std::move(bills);
  LOADER_TRY(overrides, read_monthly_overrides(conn));
  plan.monthly_overrides = std::move(overrides);
  LOADER_TRY(bill_changes, read_amount_changes(conn, "bill", sandbox));
  plan.bill_changes = std::move(bill_changes);
  LOADER_TRY(completions, read_completions(conn));
  plan.completions = std::move(completions);
  LOADER_TRY(income_items, read_one_time_income(conn, sandbox));
  plan.one_time_income = std::move(income_items);
  LOADER_TRY(expense_items, read_one_time_expenses(conn, sandbox));
  plan.one_time_expenses = std::move(expense_items);
  LOADER_TRY(transfers, read_transfers(conn, sandbox));
  plan.transfers = std::move(transfers);
  LOADER_TRY(sums, read_transfer_completion_sums(conn));
  plan.transfer_completed_sums = std::move(sums);
  LOADER_TRY(default_account, read_default_account_id(conn));
  plan.default_account_id = default_account;
  // The month narrows this read alone; the readers above take no month.
  LOADER_TRY(spending, read_spending_sums(conn, month));
  plan.month_spending = std::move(spending);
  return plan;
}

// The plan is assigned after the read has succeeded, so a failure leaves its old changes in place.
// Pass the sandbox the plan was loaded with, or its bills and their changes will come from
// different sets of rows.
LoadResult<void> reread_bill_changes(sqlite::Connection& conn, engine::Plan& plan, std::optional<engine::Id> sandbox) {
  LOADER_TRY(bill_changes, read_amount_changes(conn, "bill", sandbox));
  plan.bill_changes = std::move(bill_changes);
  return {};
}

// Switches are read without a sandbox, so a session's own switches cannot alter the answer.
LoadResult<engine::Id> live_scenario_in_force(sqlite::Connection& conn, engine::Date month) {
  LOADER_TRY(scenarios, read_scenarios(conn));
  LOADER_TRY(baseline, find_baseline_scenario(scenarios));
  LOADER_TRY(switches, read_scenario_switches(conn, std::nullopt));
  return engine::active_scenario(baseline, switches, month);
}

LoadResult<engine::Plan> load_plan(const std::string& path, engine::Date month, std::optional<engine::Id> sandbox) {
  LOADER_TRY(conn, open_plan_readonly(path));
  return load_plan_inputs(conn, month, sandbox);
}

}  // namespace loader
