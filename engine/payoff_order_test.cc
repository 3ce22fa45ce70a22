#include "engine/payoff_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace engine {
namespace {

// `n` cards of random balance, rate and payment, and a budget of their
// payments: half the rounds with no money beyond the payments, where many
// orders end in the same month.
struct RandomCards {
  std::vector<CascadeCard> cards;
  double budget = 0;
};
RandomCards random_cards(std::mt19937& random, std::size_t n, int round, bool follows_balance) {
  RandomCards out;
  for (std::size_t i = 0; i < n; ++i) {
    const double balance = 200 + static_cast<double>(random() % 5000);
    const double payment = 25 + static_cast<double>(random() % 120);
    out.cards.push_back({balance, static_cast<double>(random() % 30) / 100.0, payment, follows_balance});
    out.budget += payment;
  }
  if (round % 2 == 1) out.budget += static_cast<double>(random() % 300);
  return out;
}

std::vector<CascadeCard> in_order(const std::vector<CascadeCard>& cards, const std::vector<std::size_t>& order) {
  std::vector<CascadeCard> out;
  for (std::size_t i : order) out.push_back(cards[i]);
  return out;
}

TEST(CascadeMonths, PaysEachCardAndMovesFreedMoneyOn) {
  // One card paid its payment: 1,000 at 100 a month without interest.
  EXPECT_EQ(cascade_months({{1000, 0, 100}}, 100), 10);
  // The budget's rest goes to the first card; once it is paid off its payment
  // moves on the month after.
  EXPECT_EQ(cascade_months({{300, 0, 50}, {600, 0, 50}}, 200), 5);
  // A budget below the payments still pays each card its own payment.
  EXPECT_EQ(cascade_months({{100, 0, 50}}, 10), 2);
  // Never paid off within 600 months.
  EXPECT_EQ(cascade_months({{90000, 0.3, 50}}, 50), std::nullopt);
}

// The search answers the order a run of every order ranks first: fewest
// months, then least interest (by more than half a cent), then the first
// tried.
TEST(FastestCascadeOrder, AgreesWithTryingEveryOrder) {
  std::mt19937 random(7);
  for (std::size_t n : {2u, 3u, 5u, 6u}) {
    for (int round = 0; round < 6; ++round) {
      auto [cards, budget] = random_cards(random, n, round, false);
      std::vector<std::size_t> order(n);
      std::iota(order.begin(), order.end(), 0);
      std::optional<CascadeRun> best;
      std::vector<std::size_t> best_order;
      do {
        auto run = cascade_run(in_order(cards, order), budget);
        if (run && (!best || run->months < best->months ||
                    (run->months == best->months && run->interest < best->interest - 0.005))) {
          best = run;
          best_order = order;
        }
      } while (std::next_permutation(order.begin(), order.end()));
      auto found = fastest_cascade_order(cards, budget);
      ASSERT_EQ(found.has_value(), best.has_value());
      if (!found) continue;
      auto run = cascade_run(in_order(cards, *found), budget);
      ASSERT_TRUE(run);
      EXPECT_EQ(run->months, best->months) << n << " cards";
      EXPECT_NEAR(run->interest, best->interest, 0.005) << n << " cards";
    }
  }
}

// The few best orders are the ones a run of every order ranks first, best
// first: their figures are the first of every order's figures sorted, and the
// first of them is the search's answer.
TEST(BestCascadeOrders, AreTheFirstOfEveryOrderRanked) {
  std::mt19937 random(11);
  for (std::size_t n : {3u, 4u, 5u}) {
    for (int round = 0; round < 6; ++round) {
      auto [cards, budget] = random_cards(random, n, round, round % 3 == 0);
      std::vector<std::size_t> order(n);
      std::iota(order.begin(), order.end(), 0);
      std::vector<CascadeRun> every;
      do {
        if (auto run = cascade_run(in_order(cards, order), budget)) every.push_back(*run);
      } while (std::next_permutation(order.begin(), order.end()));
      std::ranges::sort(every, [](const CascadeRun& a, const CascadeRun& b) {
        return a.months < b.months || (a.months == b.months && a.interest < b.interest);
      });
      for (std::size_t k : {1u, 3u}) {
        const auto best = best_cascade_orders(cards, budget, k);
        ASSERT_EQ(best.size(), std::min(k, every.size())) << n << " cards";
        if (!best.empty()) {
          EXPECT_EQ(best.front(), fastest_cascade_order(cards, budget));
        }
        for (std::size_t i = 0; i < best.size(); ++i) {
          auto run = cascade_run(in_order(cards, best[i]), budget);
          ASSERT_TRUE(run);
          EXPECT_EQ(run->months, every[i].months) << n << " cards, place " << i;
          EXPECT_NEAR(run->interest, every[i].interest, 0.01) << n << " cards, place " << i;
        }
      }
    }
  }
}

// Two orders debt-free in the same month: the one charged less interest, the
// costly card first, though the other has the larger balance. The costly
// card's minimum follows its balance: attacked, it is paid its first
// minimum all along.
TEST(FastestCascadeOrder, BreaksATieOnTheMonthByTheInterest) {
  const std::vector<CascadeCard> cards = {{500, 0, 50}, {400, 0.3, 35, true}};
  auto first = cascade_run(cards, 85);
  auto second = cascade_run(in_order(cards, {1, 0}), 85);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->months, second->months);
  ASSERT_LT(second->interest, first->interest - 0.005);
  EXPECT_EQ(fastest_cascade_order(cards, 85), (std::vector<std::size_t>{1, 0}));
  // Paid a fixed 35 instead, both orders are charged alike to the cent: the
  // first tried stands.
  const std::vector<CascadeCard> fixed = {{500, 0, 50}, {400, 0.3, 35}};
  EXPECT_EQ(fastest_cascade_order(fixed, 85), (std::vector<std::size_t>{0, 1}));
}

TEST(FastestCascadeOrder, KeepsTheGivenOrderOnATieAndAnswersNoneWhenItCannot) {
  EXPECT_EQ(fastest_cascade_order({{600, 0, 100}, {400, 0, 100}}, 200), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(fastest_cascade_order({{90000, 0.3, 50}, {500, 0.3, 20}}, 70), std::nullopt);
  EXPECT_EQ(fastest_cascade_order({}, 0), std::nullopt);
  EXPECT_EQ(fastest_cascade_order(std::vector<CascadeCard>(9, CascadeCard{100, 0, 10}), 90), std::nullopt);
}

// The first card's reason is true of the figures: a card that is neither the
// smallest balance, the highest rate nor the best balance to payment is not
// said to be any of them.
TEST(AttackReason, TrueOfTheFigures) {
  struct Case {
    std::vector<CascadeCard> order;
    std::string first;
  };
  const std::vector<Case> cases = {
      {{{100, 0.1, 10}, {500, 0.3, 10}}, "smallest balance"},
      {{{600, 0.3, 10}, {500, 0.1, 10}}, "highest APR"},
      {{{600, 0.2, 300}, {500, 0.3, 10}}, "best balance-to-payment ratio"},
      // Every rate alike: none is the costliest.
      {{{2000, 0, 25}, {100, 0, 25}}, "first in the order that is debt-free soonest"},
      // 3,900 paid 30 a month beside 800 paid 90: neither smallest, highest
      // nor soonest at its pace.
      {{{3900, 0.2, 30}, {800, 0.25, 90}, {5000, 0.1, 100}}, "first in the order that is debt-free soonest"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attack_reason(c.order, 0).rfind(c.first, 0), 0u) << c.first << ": " << attack_reason(c.order, 0);
    EXPECT_EQ(attack_reason(c.order, c.order.size() - 1), "attacked last \u2014 will receive the full cascaded budget");
  }
  EXPECT_EQ(attack_reason(cases.back().order, 1), "attacked after previous card clears");
  // A card alone is the smallest balance and the last of the order, but frees
  // no payment for a next card.
  EXPECT_EQ(attack_reason({{100, 0.1, 10}}, 0), "the only card \u2014 the whole budget pays it down");
}

}  // namespace
}  // namespace engine
