/*
 * Prepares a plan for the month loop and holds the steps that open a month, charge interest and
 * close it. The RunState constructor resolves once what the steps need again and again: schedules,
 * amount changes, accounts and their positions in the balances, which then carry from month to
 * month. begin_month selects the month in that state, apply_interest changes the balances after
 * the payments are booked, and close_month copies them into the month.
 */
#include <algorithm>
#include <cmath>

#include "engine/month_steps.h"
#include "engine/transfers.h"

namespace engine {

namespace {

bool is_own_asset_type(const std::string& type) {
  return type == "checking" || type == "savings" || type == "investment" || type == "other";
}

// The span views the vector held in the map, so it is valid only while that vector stays
// unchanged; an id with no changes gives an empty span.
std::span<const AmountChange> changes_of(const std::map<Id, std::vector<AmountChange>>& all, Id id) {
  auto it = all.find(id);
  if (it == all.end()) return {};
  return it->second;
}

const Account* find_account(const Plan& plan, std::optional<Id> id) {
  if (!id) return nullptr;
  auto it = plan.accounts.find(*id);
  return it == plan.accounts.end() ? nullptr : &it->second;
}

RunState::Schedule schedule_of(const std::string& frequency, std::optional<Date> pay_anchor, Date start_month) {
  return RunState::Schedule{frequency_of(frequency), schedule_anchor(pay_anchor, start_month)};
}

// Bills and income streams follow their schedule and amount changes the
// same way, so both kinds of links are filled in here.
template <typename Links, typename Item>
void link_schedule_and_changes(Links& links, const Item& item, const std::map<Id, std::vector<AmountChange>>& changes) {
  links.schedule = schedule_of(item.frequency, item.pay_anchor_date, item.start_month);
  links.changes = changes_of(changes, item.id);
  // Reads links.changes, so it has to follow the line that sets it.
  links.resets = reset_dates_of(links.changes, item.escalation_rate, effective_raise_month(item.raise_month));
}

}  // namespace

RunState::RunState(const Plan& p, Date start, std::optional<Date> end) : plan(p), start_month(month_start(start)) {
  // The lists hold pointers to the plan's own items, so the plan's vectors must not change while
  // the state is in use.
  for (const OneTimeItem& item : plan.one_time_income) one_time_income[item.planned_month].push_back(&item);
  for (const OneTimeItem& item : plan.one_time_expenses) one_time_expenses[item.planned_month].push_back(&item);

  for (const Transfer& t : plan.transfers) {
    if (auto owed = transfer_still_owed(t, plan.transfer_completed_sums)) remaining[owed->first] = owed->second;
  }

  balances.reserve(plan.accounts.size());
  for (const auto& [id, account] : plan.accounts) {
    // A debt is negative whatever sign was stored.
    balances[id] = is_debt_type(account.type) ? -std::fabs(account.current_balance) : account.current_balance;
  }

  // One slot for each balance, at the same position as in balances; apply_interest finds a slot by
  // that offset, so accounts must not be added after this point.
  interest_paid_off.assign(balances.size(), 0.0);

  default_account = resolve_default_account(plan);
  // Without an end the index has to cover any later month, so December of the largest year serves
  // as the last one.
  completions = CompletionIndex(
      plan.completions, start_month,
      end ? month_start(*end) : Date{std::chrono::year::max(), std::chrono::December, std::chrono::day{1}});

  bills.reserve(plan.bills.size());
  for (const Bill& bill : plan.bills) {
    BillLinks links;
    link_schedule_and_changes(links, bill, plan.bill_changes);
    if (auto ov = plan.monthly_overrides.find(bill.id); ov != plan.monthly_overrides.end()) {
      links.overrides = &ov->second;
    }
    links.payer = account_or_default(bill.pay_from_account_id, default_account);
    // A card cannot pay a bill; the default account steps in.
    if (const Account* payer = find_account(plan, links.payer); payer != nullptr && payer->type == "credit_card") {
      links.payer = default_account;
    }
    if (bill.pay_to_account_id && *bill.pay_to_account_id != 0) links.pay_to = bill.pay_to_account_id;
    links.pay_to_account = find_account(plan, links.pay_to);
    // Looked up again because the payer may just have been replaced by the default account.
    const Account* payer = find_account(plan, links.payer);
    // A move between two own asset accounts is a transfer, not a bill; and no
    // account pays itself, which a plan stored with the card or line a bill
    // pays as its default account (or a bill paying from the account it pays
    // to) would otherwise do: such a bill charges and moves nothing.
    links.own_move = payer != nullptr && links.pay_to_account != nullptr &&
                     (*links.payer == *links.pay_to ||
                      (is_own_asset_type(payer->type) && is_own_asset_type(links.pay_to_account->type)));
    links.payer_balance = balance_position(links.payer);
    links.pay_to_balance = balance_position(links.pay_to);
    bills.push_back(std::move(links));
    if (escalates(bill.escalation_rate)) ++escalating_bills;
    if (bill.pay_to_account_id) bills_into[*bill.pay_to_account_id].push_back(bill.id);
  }

  income.reserve(plan.income_streams.size());
  for (const IncomeStream& s : plan.income_streams) {
    IncomeLinks links;
    link_schedule_and_changes(links, s, plan.income_changes);
    links.deposit_balance = balance_position(account_or_default(s.deposit_account_id, default_account));
    income.push_back(std::move(links));
    if (escalates(s.escalation_rate)) ++escalating_streams;
  }

  for (const Transfer* t : sorted_transfers(plan.transfers)) {
    TransferLinks links;
    links.transfer = t;
    links.amounts = sorted_changes_of_kind(t->changes, TransferChangeKind::Amount);
    links.keeps = sorted_changes_of_kind(t->changes, TransferChangeKind::Keep);
    links.to_debt = is_debt_account(plan.accounts, t->to_account_id);
    links.from_balance = balance_position(t->from_account_id);
    links.to_balance = balance_position(t->to_account_id);
    links.remaining = remaining.position(t->id);
    // Of the lasting ends the earliest wins, whatever order they are stored in: ends from June and
    // from April give April. An end for one month is passed over, and only one-month pauses are
    // listed here.
    for (const TransferChange& c : t->changes) {
      if (c.kind == TransferChangeKind::Ends && !c.one_month &&
          (!links.ends_from || c.effective_month < *links.ends_from)) {
        links.ends_from = c.effective_month;
      }
      if (c.kind == TransferChangeKind::Pause && c.one_month) links.pause_months.push_back(c.effective_month);
    }
    transfers.push_back(std::move(links));
  }
}

Id active_scenario(Id baseline, const std::vector<ScenarioSwitch>& switches, Date month) {
  // Relies on the switches being in ascending month order: the first one tells whether any has
  // begun, and the scan halts at the first later one. With switches in January and March, February
  // gives January's scenario; of two in the same month the one listed last wins.
  if (switches.empty() || switches.front().switch_month > month) return baseline;
  std::size_t i = 0;
  while (i + 1 < switches.size() && switches[i + 1].switch_month <= month) ++i;
  return switches[i].to_scenario_id;
}

ProjectionMonth begin_month(RunState& state, Date month) {
  ProjectionMonth out;
  out.month = month;
  const Id scenario = active_scenario(state.plan.baseline_scenario_id, state.plan.scenario_switches, month);
  out.active_scenario_id = scenario;
  if (auto it = state.plan.scenarios.find(scenario); it != state.plan.scenarios.end()) {
    out.active_scenario_name = it->second.name;
  }
  // Completions are looked up for the selected month, so this must happen before the month's steps
  // run.
  state.completions.select_month(month);
  return out;
}

void apply_interest(RunState& state, ProjectionMonth& out) {
  // The largest payment made into the account this month: interest is
  // charged on the balance before it.
  auto largest_payment = [&](Id account_id) {
    double p = 0.0;
    auto it = state.bills_into.find(account_id);
    if (it == state.bills_into.end()) return p;
    for (Id bill_id : it->second) {
      if (auto applied = out.bills_applied.find(bill_id); applied != out.bills_applied.end()) {
        p = std::max(p, applied->second);
      }
    }
    return p;
  };
  // For b = -1000 after a payment p = 400 at a rate of 0.12, this gives 1.01 * (-1000 - 400) + 400
  // = -1014: 14 of interest on the 1400 owed before the payment.
  auto debt_interest = [](double b, double rate, double p) {
    return round2(std::min(0.0, (1.0 + rate / 12.0) * (b - p) + p));
  };

  for (const auto& [id, account] : state.plan.accounts) {
    auto bal = state.balances.find(id);
    if (bal == state.balances.end()) continue;
    double& b = bal->second;
    const double was = b;
    double& paid_off = state.interest_paid_off[static_cast<std::size_t>(bal - state.balances.begin())];
    const double interest_in_payments = round2(paid_off);
    // Cleared once read, so that interest carried by this month's payments is not booked again
    // next month.
    paid_off = 0.0;
    const std::string& type = account.type;
    if (type == "savings" || type == "investment") {
      if (account.interest_rate && *account.interest_rate > 0) b = round2(b * (1.0 + *account.interest_rate / 12.0));
    } else if (type == "credit_card") {
      if (b < 0) {
        b = debt_interest(b, accruing_rate(account), largest_payment(id));
      }
    } else if (type == "line_of_credit") {
      if (account.interest_rate && *account.interest_rate > 0 && b < 0) {
        b = debt_interest(b, *account.interest_rate, largest_payment(id));
      }
    }
    const double interest = round2(b - was);
    // Interest carried inside payments did not change the balance in this step, so it is booked on
    // top. A card owing 300 and paid 303 stands at 0, this step adds 0, and the move is 0 - 3 =
    // -3, which makes -300 + 303 - 3 come to 0.
    state.note_move(out, std::nullopt, id, id,
                    interest_in_payments == 0.0 ? interest : round2(interest - interest_in_payments));
  }
}

void close_month(RunState& state, ProjectionMonth& out) {
  out.account_balances = state.balances;
  // Adding to -0.0 leaves the first balance as it is, the sign of a zero included, and a plan with
  // no accounts ends at -0.0.
  double sum = -0.0;
  for (const auto& [id, b] : state.balances) sum += b;
  out.net_worth = round2(sum);
  out.total_income = round2(out.total_income);
  out.total_expenses = round2(out.total_expenses);
}

}  // namespace engine
