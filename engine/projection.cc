/*
 * Runs a plan forward one month at a time and gathers the closed months into a Projection. The
 * public entry points differ only in what they hand to one shared loop: the sandbox id, whether
 * moves are kept, and the test for stopping early. One RunState carries the balances from month to
 * month, while each ProjectionMonth starts fresh and is filled by the steps in turn.
 */
#include "engine/projection.h"

#include "engine/month_steps.h"
#include "engine/months.h"

namespace engine {

namespace {

// The month loop; `done` is asked after each month whether the run may stop
// there.
template <typename Done>
Projection run_months(const Plan& plan, Date start, Date end, bool is_sandbox, Id sandbox_id, bool keep_moves,
                      const Done& done) {
  Projection proj;
  if (is_sandbox) proj.sandbox_id = sandbox_id;
  proj.start_month = month_start(start);
  proj.end_month = month_start(end);
  for (const auto& [id, account] : plan.accounts) proj.account_names.emplace(id, account.name);
  for (const auto& [id, scenario] : plan.scenarios) proj.scenario_names.emplace(id, scenario.name);

  RunState state(plan, proj.start_month, proj.end_month);
  state.keep_moves = keep_moves;
  for (Date m = proj.start_month; m <= proj.end_month; m = add_months(m, 1)) {
    ProjectionMonth month = begin_month(state, m);
    month.income_applied.reserve(plan.income_streams.size());
    month.bills_applied.reserve(plan.bills.size());
    month.transfers.reserve(state.transfers.size());
    if (state.escalating_bills > 0) month.estimated_bills.reserve(state.escalating_bills);
    if (state.escalating_streams > 0) month.estimated_income.reserve(state.escalating_streams);
    // The steps share the balances in the state, so their order is part of the result: interest
    // reads the bills already applied to find the month's largest payment, and closing must come
    // last because it copies the balances and rounds the totals.
    apply_income(state, month);
    apply_one_time_income(state, month);
    apply_bills(state, month);
    apply_one_time_expenses(state, month);
    apply_transfers(state, month);
    apply_interest(state, month);
    close_month(state, month);
    // `done` is shown the month where the projection keeps it.
    const auto kept = proj.months.emplace_hint(proj.months.end(), m, std::move(month));
    // The month that satisfies the test is already stored, so it is the last one kept.
    if (done(kept->second)) break;
  }
  return proj;
}

}  // namespace

Projection run_projection(const Plan& plan, Date start, Date end, bool is_sandbox, Id sandbox_id) {
  return run_months(plan, start, end, is_sandbox, sandbox_id, false, [](const ProjectionMonth&) { return false; });
}

Projection run_projection_with_moves(const Plan& plan, Date start, Date end) {
  return run_months(plan, start, end, false, 0, true, [](const ProjectionMonth&) { return false; });
}

Projection run_projection_until(const Plan& plan, Date start, Date end,
                                const std::function<bool(const ProjectionMonth&)>& done) {
  return run_months(plan, start, end, false, 0, false, done);
}

}  // namespace engine
