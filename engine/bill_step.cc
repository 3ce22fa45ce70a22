#include <algorithm>
#include <cmath>

#include "engine/month_steps.h"
#include "engine/schedule.h"

namespace engine {

namespace {

// The smaller of a and b, or b when either is not a number.
double min_or_second(double a, double b) { return a < b ? a : b; }

}  // namespace

std::optional<double> balance_following_payment(const Account& to, double balance) {
  const double owed = std::max(0.0, -balance);
  const double rate = to.interest_rate.value_or(0.0);
  if (to.type == "line_of_credit" && to.loc_payment_type == "interest_only") return round2(owed * rate / 12.0);
  if (to.type == "credit_card" && to.cc_payment_type == "minimum") {
    const double interest = rate / 12.0 * owed;
    return round2(min_or_second(owed + interest, std::max(owed * 0.01, 25.0) + interest));
  }
  if (to.type == "credit_card" && to.cc_payment_type == "full") return round2(owed);
  return std::nullopt;
}

void apply_bills(RunState& state, ProjectionMonth& out) {
  const Date m = out.month;
  const auto& bills = state.plan.bills;
  for (std::size_t i = 0; i < bills.size(); ++i) {
    const Bill& bill = bills[i];
    RunState::BillLinks& links = state.bills[i];
    if (m < bill.start_month || (bill.end_month && *bill.end_month < m)) continue;

    const int payments = occurrence_count(links.schedule.frequency, links.schedule.anchor, bill.start_month, m);
    if (payments == 0) continue;
    int n = 0;
    if (!paid_per_payment(links.schedule.frequency)) {
      if (state.completions.contains(EventType::Bill, bill.id, 0)) continue;
      n = 1;
    } else {
      for (int k = 1; k <= payments; ++k) {
        if (!state.completions.contains(EventType::Bill, bill.id, static_cast<std::uint8_t>(k))) ++n;
      }
      if (n == 0) continue;
    }

    const AmountResult result =
        bill_amount_with(bill, m, links.overrides, links.changes, links.resets, false, &links.factors);
    if (!result.amount) continue;
    double amount = *result.amount;
    // Charged in whole cents, whatever digits the plan's amount holds, so that
    // the balances stay in cents and each move is what the balance moved.
    amount = round2(amount * n);
    bool estimated = result.raises > 0;

    // Spending already recorded this month comes off the envelope once; later
    // months are charged in full.
    if (m == state.start_month && bill.is_envelope) {
      double spent = 0.0;
      if (auto it = state.plan.month_spending.find(bill.id); it != state.plan.month_spending.end()) spent = it->second;
      amount = round2(std::max(0.0, amount - spent));
      if (amount == 0.0) continue;
    }

    double* const pay_to_balance = state.balance_at(links.pay_to_balance);
    const bool pay_to_in_balances = pay_to_balance != nullptr;

    // Only the account's own payment bill follows its balance, and a
    // statement amount or other set amount is never replaced.
    if (bill.is_payment_bill && result.origin == AmountOrigin::Own && pay_to_in_balances &&
        links.pay_to_account != nullptr) {
      if (auto follow = balance_following_payment(*links.pay_to_account, *pay_to_balance)) {
        amount = *follow;
        estimated = false;
      }
    }

    if (links.own_move) continue;

    double* const payer_balance = state.balance_at(links.payer_balance);
    const bool payer_in_balances = payer_balance != nullptr;
    // What the bill moved in each account, once it is booked.
    const double payer_was = payer_in_balances ? *payer_balance : 0.0;
    const double pay_to_was = pay_to_in_balances ? *pay_to_balance : 0.0;
    // The part of a payment that cleared a debt and paid its month's interest.
    double interest_paid = 0.0;
    auto note_moves = [&] {
      if (!state.keep_moves) return;
      if (payer_in_balances)
        state.note_move(out, EventType::Bill, bill.id, links.payer, round2(*payer_balance - payer_was));
      if (pay_to_in_balances) {
        state.note_move(out, EventType::Bill, bill.id, links.pay_to,
                        round2(*pay_to_balance + interest_paid - pay_to_was));
      }
    };
    if (payer_in_balances) {
      *payer_balance -= amount;
      out.bills_applied.insert_or_assign(bill.id, amount);
      if (estimated) out.estimated_bills.insert(bill.id);
      out.total_expenses += amount;
    }

    if (!pay_to_in_balances) {
      note_moves();
      continue;
    }
    double& b = *pay_to_balance;
    const Account* to = links.pay_to_account;
    if (to != nullptr && is_debt_type(to->type)) {
      if (b >= 0) {
        // Nothing owed: the payment goes back to whoever made it.
        if (payer_in_balances) {
          *payer_balance += amount;
          out.bills_applied.erase(bill.id);
          out.total_expenses -= amount;
        }
        continue;
      }
      double cap = std::fabs(b);
      if (to->type == "credit_card") {
        cap = round2(std::fabs(b) * (1.0 + accruing_rate(*to) / 12.0));
      }
      const double pay = cap < amount ? cap : amount;
      if (links.payer && pay < amount && payer_in_balances) {
        const double excess = amount - pay;
        *payer_balance += excess;
        out.bills_applied.insert_or_assign(bill.id, pay);
        out.estimated_bills.erase(bill.id);
        out.total_expenses -= excess;
      }
      // The debt is paid down even when no payer could be charged. What the
      // payment holds above what was owed is the month's interest: the debt
      // stops at 0 and the month-end step books that part as interest, so the
      // account receives the whole payment and its moves add up.
      const double after = b + pay;
      b = std::min(0.0, after);
      if (after > 0.0) {
        interest_paid = after;
        state.interest_paid_off[static_cast<std::size_t>(links.pay_to_balance)] += after;
      }
    } else {
      b += amount;
    }
    note_moves();
  }
}

}  // namespace engine
