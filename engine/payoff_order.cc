#include "engine/payoff_order.h"

#include <algorithm>
#include <functional>

#include "engine/plan.h"

namespace engine {
namespace {

// One month with the card at `target` attacked: every open card is charged a
// month's interest and pays its payment, the target the larger of what the
// budget leaves after the others' payments and its own. Money a card does not
// need in the month it is paid off is not passed on that month. The month's
// interest is added to `interest`.
void step_month(std::size_t target, std::vector<double>& balance, std::vector<bool>& paid,
                const std::vector<CascadeCard>& cards, double budget, double& interest) {
  // A card paid off goes on being paid its `extra` (bills that pay their own
  // amount), which the budget still pays.
  double others = 0.0;
  for (std::size_t j = 0; j < balance.size(); ++j) {
    if (paid[j]) {
      others += cards[j].extra;
    } else if (j != target) {
      others += cards[j].payment;
    }
  }
  // In cents, so the sum does not depend on the order it was added up in:
  // the search reaches the same months as the cascade of each order.
  const double target_payment = std::max(budget - round2(others), cards[target].payment);
  for (std::size_t j = 0; j < balance.size(); ++j) {
    if (paid[j]) continue;
    const double charged = balance[j] * cards[j].rate / 12.0;
    double due = cards[j].payment;
    if (j == target) {
      due = target_payment;
    } else if (cards[j].follows_balance) {
      due = round2(std::min(balance[j] + charged, std::max(balance[j] * 0.01, 25.0) + charged)) + cards[j].extra;
    }
    interest += charged;
    balance[j] += charged;
    const double pays = std::min(due, balance[j]);
    balance[j] = std::max(0.0, balance[j] - pays);
    if (balance[j] <= 0.0) paid[j] = true;
  }
}

std::vector<double> balances_of(const std::vector<CascadeCard>& cards) {
  std::vector<double> out;
  out.reserve(cards.size());
  for (const CascadeCard& c : cards) out.push_back(c.balance);
  return out;
}

}  // namespace

std::optional<CascadeRun> cascade_run(const std::vector<CascadeCard>& cards, double budget) {
  std::vector<double> balance = balances_of(cards);
  std::vector<bool> paid(cards.size(), false);
  double interest = 0.0;
  for (int month = 0; month < kMaxCascadeMonths; ++month) {
    auto open = std::find(paid.begin(), paid.end(), false);
    if (open == paid.end()) return CascadeRun{month, interest};
    step_month(static_cast<std::size_t>(open - paid.begin()), balance, paid, cards, budget, interest);
  }
  return std::nullopt;
}

std::optional<int> cascade_months(const std::vector<CascadeCard>& cards, double budget) {
  auto run = cascade_run(cards, budget);
  if (!run) return std::nullopt;
  return run->months;
}

// Orders that share their first cards run alike until those cards are paid
// off, so each shared start is run once and branched from, and a branch is
// left as soon as it can no longer beat the last of the `k` best orders found
// so far: once it runs past that order's months, or reaches them having been
// charged at least its interest (interest only grows). The answer is the one
// a run of every order gives.
std::vector<std::vector<std::size_t>> best_cascade_orders(const std::vector<CascadeCard>& cards, double budget,
                                                          std::size_t k) {
  const std::size_t n = cards.size();
  if (n == 0 || n > kMaxSearchCards || k == 0) return {};
  // Interest counts as less only by more than half a cent, so sums that
  // differ in their last bits do not decide between orders alike in cents.
  constexpr double kCent = 0.005;
  struct Found {
    int months = 0;
    double interest = 0.0;
    std::vector<std::size_t> order;
  };
  // Best first; an order alike with one kept goes after it.
  std::vector<Found> best;
  auto beats = [&](int months, double interest, const Found& kept) {
    return months < kept.months || (months == kept.months && interest < kept.interest - kCent);
  };
  std::vector<std::size_t> order;
  std::vector<bool> used(n, false);
  auto cannot_beat = [&](int months, double interest) {
    if (months >= kMaxCascadeMonths) return true;
    if (best.size() < k) return false;
    const Found& last = best.back();
    return months > last.months || (months == last.months && interest >= last.interest - kCent);
  };
  std::function<void(const std::vector<double>&, const std::vector<bool>&, int, double)> place =
      [&](const std::vector<double>& balance, const std::vector<bool>& paid, int month, double interest) {
        if (order.size() == n) {
          auto at = std::find_if(best.begin(), best.end(), [&](const Found& f) { return beats(month, interest, f); });
          if (at == best.end() && best.size() >= k) return;
          best.insert(at, Found{month, interest, order});
          if (best.size() > k) best.pop_back();
          return;
        }
        for (std::size_t i = 0; i < n; ++i) {
          if (used[i]) continue;
          std::vector<double> b = balance;
          std::vector<bool> p = paid;
          int m = month;
          double charged = interest;
          bool may_beat = true;
          while (!p[i]) {
            // The month about to be run ends at m + 1 at the soonest, and
            // its interest is not below what was charged so far.
            if (cannot_beat(m + 1, charged)) {
              may_beat = false;
              break;
            }
            step_month(i, b, p, cards, budget, charged);
            ++m;
          }
          if (!may_beat) continue;
          used[i] = true;
          order.push_back(i);
          place(b, p, m, charged);
          order.pop_back();
          used[i] = false;
        }
      };
  place(balances_of(cards), std::vector<bool>(n, false), 0, 0.0);
  std::vector<std::vector<std::size_t>> out;
  out.reserve(best.size());
  for (Found& f : best) out.push_back(std::move(f.order));
  return out;
}

std::optional<std::vector<std::size_t>> fastest_cascade_order(const std::vector<CascadeCard>& cards, double budget) {
  auto best = best_cascade_orders(cards, budget, 1);
  if (best.empty()) return std::nullopt;
  return std::move(best.front());
}

std::string attack_reason(const std::vector<CascadeCard>& order, std::size_t index) {
  // A card alone frees no payment for a next one and is attacked neither
  // first nor last of others.
  if (order.size() == 1) return "the only card \u2014 the whole budget pays it down";
  if (index > 0) {
    return index + 1 == order.size() ? "attacked last \u2014 will receive the full cascaded budget"
                                     : "attacked after previous card clears";
  }
  const CascadeCard& first = order.front();
  auto every = [&](auto holds) { return std::all_of(order.begin(), order.end(), holds); };
  if (every([&](const CascadeCard& c) { return first.balance <= c.balance; })) {
    return "smallest balance \u2014 clears fastest, freeing payment for the next card";
  }
  // Rates all alike name no card as the costliest.
  const bool some_lower =
      std::any_of(order.begin(), order.end(), [&](const CascadeCard& c) { return c.rate < first.rate; });
  if (some_lower && every([&](const CascadeCard& c) { return first.rate >= c.rate; })) {
    return "highest APR \u2014 costs the most per month, eliminate first";
  }
  auto ratio = [](const CascadeCard& c) { return c.payment > 0.0 ? c.balance / c.payment : 1e300; };
  if (first.payment > 0.0 && every([&](const CascadeCard& c) { return ratio(first) <= ratio(c); })) {
    return "best balance-to-payment ratio \u2014 paid off soonest relative to its cost";
  }
  return "first in the order that is debt-free soonest of every order tried, with the least interest of those";
}

}  // namespace engine
