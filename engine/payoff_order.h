// The order in which to pay card debts off as a cascade, as a payoff plan
// pays it: every card pays its own payment each month, the card attacked (the
// first still owing) the larger of its payment and what the budget leaves
// after the others' payments, and a card paid off frees its payment for the
// next month on. A card whose payment follows its balance (a card paid its
// minimum) pays the minimum of what it owes while it is not attacked; the
// budget is split by the payments the cards start with, as the plan splits
// it. Balances are what is owed (above 0), rates yearly fractions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct CascadeCard {
  double balance = 0.0;
  double rate = 0.0;
  // What the card is paid in the first month, `extra` included.
  double payment = 0.0;
  // Whether the card's own payment is the minimum of what it owes (1 % of
  // it, at least 25, plus a month's interest, at most all of it), which
  // shrinks as it is paid off; the rest of `payment`, `extra`, is fixed.
  bool follows_balance = false;
  double extra = 0.0;
};

// Months are counted over at most this many; beyond it an order is never
// debt-free.
inline constexpr int kMaxCascadeMonths = 600;
// Up to this many cards every order is tried (8 cards: 40,320 orders).
inline constexpr std::size_t kMaxSearchCards = 8;

// What the cascade of the cards in one order comes to: the months it takes to
// pay every card off and the interest charged on the way.
struct CascadeRun {
  int months = 0;
  double interest = 0.0;
};

// The cascade of `cards` in this order, or none when it is not debt-free
// within kMaxCascadeMonths.
std::optional<CascadeRun> cascade_run(const std::vector<CascadeCard>& cards, double budget);

// The months of `cascade_run`.
std::optional<int> cascade_months(const std::vector<CascadeCard>& cards, double budget);

// The order (positions in `cards`) that is best on its figures: debt-free
// soonest, and of the orders debt-free in that month the one charged the
// least interest (by more than half a cent); of orders alike on both, the
// first tried, each card in turn first (in the given order) and every order
// of the others after it. None when no order is debt-free within
// kMaxCascadeMonths, or with no card or more than kMaxSearchCards.
std::optional<std::vector<std::size_t>> fastest_cascade_order(const std::vector<CascadeCard>& cards, double budget);

// The `k` orders best on their figures, best first, ranked as
// `fastest_cascade_order` ranks them (its answer is the first); fewer when
// fewer orders are debt-free within kMaxCascadeMonths, none where it answers
// none.
std::vector<std::vector<std::size_t>> best_cascade_orders(const std::vector<CascadeCard>& cards, double budget,
                                                          std::size_t k);

// Why the card at `index` of an attack order stands there, in words true of
// the cards' figures: for the first card, its balance when it is the
// smallest, else its rate when it is the highest (and not every card's), else its balance over its
// payment when that is the smallest; else that the order is debt-free
// soonest with the least interest of those. A card alone is said to be
// the only one.
std::string attack_reason(const std::vector<CascadeCard>& order, std::size_t index);

}  // namespace engine
