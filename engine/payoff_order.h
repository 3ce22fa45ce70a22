// The order in which to pay card debts off as a cascade: every card pays its
// own payment each month, the card attacked (the first still owing) the
// larger of its payment and what the budget leaves after the others', and a
// card paid off frees its payment for the next month on. Balances are what
// is owed (above 0), rates yearly fractions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct CascadeCard {
  double balance = 0.0;
  double rate = 0.0;
  double payment = 0.0;
};

// Months are counted over at most this many; beyond it an order is never
// debt-free.
inline constexpr int kMaxCascadeMonths = 600;
// Up to this many cards every order is tried (8 cards: 40,320 orders).
inline constexpr std::size_t kMaxSearchCards = 8;

// The months the cascade of `cards` in this order takes to pay every card
// off, or none within kMaxCascadeMonths.
std::optional<int> cascade_months(const std::vector<CascadeCard>& cards, double budget);

// The order (positions in `cards`) that is debt-free soonest: of every order,
// taken with each card in turn first (in the given order) and every order of
// the others after it, the first with the fewest months. None when no order
// is debt-free within kMaxCascadeMonths, or with no card or more than
// kMaxSearchCards.
std::optional<std::vector<std::size_t>> fastest_cascade_order(const std::vector<CascadeCard>& cards, double budget);

// Why the card at `index` of an attack order stands there, in words true of
// the cards' figures: for the first card, its balance when it is the
// smallest, else its rate when it is the highest (and not every card's), else its balance over its
// payment when that is the smallest; else that the order is debt-free
// soonest.
std::string attack_reason(const std::vector<CascadeCard>& order, std::size_t index);

}  // namespace engine
