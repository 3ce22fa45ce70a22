/*
 * Pays a month's income into the account balances and records it in the month, for recurring
 * streams and for one-time items. Streams use the schedule links the run state holds for them;
 * one-time items come from lists grouped by month, and one-time expenses share that path with the
 * sign turned round. Both paths leave out what is already completed. The month record must carry
 * its month and any active scenario before these steps run.
 */
#include "engine/month_steps.h"
#include "engine/schedule.h"

namespace engine {

void apply_income(RunState& state, ProjectionMonth& out) {
  const Date m = out.month;
  const Id scenario = out.active_scenario_id.value_or(state.plan.baseline_scenario_id);
  const auto& streams = state.plan.income_streams;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const IncomeStream& s = streams[i];
    if (!counts_in_scenario(s, scenario) || s.start_month > m || (s.end_month && *s.end_month < m)) continue;

    RunState::IncomeLinks& links = state.income[i];
    // A stream not paid per payment is finished once its completion number 0 is set; the others
    // have their payments checked singly further down.
    if (!paid_per_payment(links.schedule.frequency) && state.completions.contains(EventType::Income, s.id, 0)) continue;
    const int n = occurrence_count(links.schedule.frequency, links.schedule.anchor, s.start_month, m);
    if (n == 0) continue;
    const AmountResult payment = income_amount_with(s, m, links.changes, links.resets, false, &links.factors);
    if (!payment.amount) continue;

    double amount = 0.0;
    if (paid_per_payment(links.schedule.frequency)) {
      int done = 0;
      for (int k = 1; k <= n; ++k) {
        if (state.completions.contains(EventType::Income, s.id, static_cast<std::uint8_t>(k))) ++done;
      }
      // With 3 payments of 1000.10 due and 1 completed, 2000.20 is still to come. Skipping zero
      // keeps a fully completed stream out of income_applied.
      amount = round2((n - done) * *payment.amount);
      if (amount == 0.0) continue;
    } else {
      // Every other schedule falls due once: its month total is one payment,
      // paid in whole cents as every other amount is.
      amount = round2(*payment.amount);
    }

    double* const balance = state.balance_at(links.deposit_balance);
    // Without a balance to pay into, the stream counts nowhere, not even in total_income, unlike a
    // one-time item below.
    if (balance == nullptr) continue;
    *balance += amount;
    state.note_move(out, EventType::Income, s.id, account_or_default(s.deposit_account_id, state.default_account),
                    amount);
    out.income_applied.insert_or_assign(s.id, amount);
    out.total_income += amount;
    if (payment.raises > 0) out.estimated_income.insert(s.id);
  }
}

namespace {

void apply_one_time(RunState& state, ProjectionMonth& out, bool income) {
  const auto& groups = income ? state.one_time_income : state.one_time_expenses;
  auto group = groups.find(out.month);
  if (group == groups.end()) return;
  const EventType type = income ? EventType::OneTimeIncome : EventType::OneTimeExpense;
  for (const OneTimeItem* item : group->second) {
    if (state.completions.contains(type, item->id, 0)) continue;
    const std::optional<Id> account = account_or_default(item->account_id, state.default_account);
    if (account) {
      if (auto bal = state.balances.find(*account); bal != state.balances.end()) {
        const double amount = round2(item->amount);
        bal->second += income ? amount : -amount;
        state.note_move(out, type, item->id, account, income ? amount : -amount);
      }
    }
    // Listed and counted even when its account is gone, so the user sees it.
    if (income) {
      out.one_time_income.push_back(*item);
      out.total_income += item->amount;
    } else {
      out.one_time_expenses.push_back(*item);
      out.total_expenses += item->amount;
    }
  }
}

}  // namespace

void apply_one_time_income(RunState& state, ProjectionMonth& out) { apply_one_time(state, out, true); }

void apply_one_time_expenses(RunState& state, ProjectionMonth& out) { apply_one_time(state, out, false); }

}  // namespace engine
