// run_projection over a heavy plan: 20 accounts, 150 bills, 20 income
// streams, 60 transfers with their changes and five years of completions,
// projected for 516 months. The plan is built in memory so that the figure
// is the engine's alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace {

using engine::add_months;
using engine::Date;
using engine::Id;
using engine::make_date;

// A fixed pseudo-random sequence, so every run measures the same plan.
struct Lcg {
  std::uint64_t s = 88172645463325252ULL;
  // The multiplication wraps at 64 bits, which is well defined for unsigned values. The shift
  // keeps the upper 31 bits, because the low bits of such a generator repeat after short periods.
  std::uint64_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return s >> 33;
  }
  // Gives 0 to n - 1; `n` must be above zero, since it is the divisor.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Picks one of 10000 even steps from `lo` up to just under `hi`, then rounds: with 10 and 900
  // the highest step gives 10 + 890 * 0.9999, which is 899.91.
  double amount(double lo, double hi) { return engine::round2(lo + (hi - lo) * (next() % 10000) / 10000.0); }
};

const Date kStart = make_date(2025, 1, 1);
constexpr int kMonths = 516;

// Every draw moves the one generator on, so adding, dropping or reordering a draw changes the
// values of all later ones, and timings from before and after no longer measure the same plan.
engine::Plan heavy_plan() {
  Lcg rng;
  engine::Plan plan;
  // The position fixes the account's id: 1 to 6 are checking, 7 to 10 savings, 11 and 12
  // investment, 13 to 16 cards, 17 and 18 credit lines, 19 and 20 other. The bills and transfers
  // below choose their accounts by these ranges, so a changed order here must be matched there.
  const char* types[] = {"checking",    "checking",       "checking",       "checking",    "checking",
                         "checking",    "savings",        "savings",        "savings",     "savings",
                         "investment",  "investment",     "credit_card",    "credit_card", "credit_card",
                         "credit_card", "line_of_credit", "line_of_credit", "other",       "other"};
  const char* card_rules[] = {"minimum", "full", "fixed", "minimum"};
  for (Id id = 1; id <= 20; ++id) {
    engine::Account a;
    a.id = id;
    a.name = "Account " + std::to_string(id);
    a.type = types[id - 1];
    a.current_balance = rng.amount(500, 20000);
    if (a.type == "savings" || a.type == "investment") a.interest_rate = 0.02 + 0.01 * static_cast<double>(id % 4);
    if (a.type == "credit_card") {
      a.interest_rate = 0.18 + 0.02 * static_cast<double>(id % 3);
      // Cards 13, 14, 15 and 16 get "full", "fixed", "minimum" and "minimum".
      a.cc_payment_type = card_rules[id % 4];
    }
    if (a.type == "line_of_credit") {
      a.interest_rate = 0.09;
      if (id == 17) a.loc_payment_type = "interest_only";
    }
    plan.accounts[id] = a;
  }
  plan.scenarios[1] = engine::Scenario{1, "Baseline", true};
  plan.scenarios[2] = engine::Scenario{2, "New job", false};
  plan.baseline_scenario_id = 1;
  // Sixty months after January 2025 is January 2030 and two hundred is September 2041, so both
  // switches fall within the run.
  plan.scenario_switches = {{1, 2, add_months(kStart, 60)}, {2, 1, add_months(kStart, 200)}};
  plan.default_account_id = 1;

  const char* income_freq[] = {"monthly", "every_2_weeks", "weekly", "twice_a_month", "monthly"};
  for (Id id = 1; id <= 20; ++id) {
    engine::IncomeStream s;
    s.id = id;
    // Only streams 7 and 14 belong to the second scenario.
    s.scenario_id = id % 7 == 0 ? 2 : 1;
    s.label = "Income " + std::to_string(id);
    s.amount = rng.amount(200, 4000);
    s.frequency = income_freq[id % 5];
    s.start_month = add_months(kStart, -rng.below(60));
    if (id % 6 == 0) s.end_month = add_months(kStart, 100 + rng.below(300));
    s.deposit_account_id = 1 + rng.below(6);
    if (id % 2 == 0) {
      s.escalation_rate = 0.03;
      s.raise_month = 1 + rng.below(12);
    }
    if (s.frequency == "every_2_weeks") s.pay_anchor_date = make_date(2024, 1, 5);
    plan.income_streams.push_back(s);
    // The elements of a braced list are evaluated left to right, so the draws inside it keep a
    // fixed order; as plain function arguments their order would be left to the compiler.
    plan.income_changes[id] = {
        {add_months(kStart, 12 + rng.below(24)), engine::AmountChangeKind::Percent, 4.0, false},
        {add_months(kStart, 40 + rng.below(24)), engine::AmountChangeKind::Set, rng.amount(1000, 5000), false},
        {add_months(kStart, 3), engine::AmountChangeKind::Percent, -10.0, true},
    };
  }

  const char* bill_freq[] = {"monthly", "monthly",       "monthly",    "quarterly",      "annual",
                             "weekly",  "every_2_weeks", "semiannual", "every_2_months", "twice_a_month"};
  for (Id id = 1; id <= 150; ++id) {
    engine::Bill b;
    b.id = id;
    b.label = "Bill " + std::to_string(id);
    b.default_amount = rng.amount(10, 900);
    b.frequency = bill_freq[id % 10];
    b.start_month = add_months(kStart, -rng.below(60));
    if (id % 9 == 0) b.end_month = add_months(kStart, 24 + rng.below(400));
    b.pay_from_account_id = 1 + rng.below(6);
    if (id % 5 == 0) b.escalation_rate = 0.025;
    if (id % 7 == 0) b.raise_month = 1 + rng.below(12);
    if (id % 11 == 0) {
      b.is_seasonal = true;
      // Derived from the amount drawn above, so that must be set first: a bill of 100 gets 150, 50
      // and 99.
      plan.monthly_overrides[id] = {{1, b.default_amount * 1.5}, {7, b.default_amount * 0.5}, {12, 99.0}};
    }
    if (id % 13 == 0) b.is_envelope = true;
    if (id % 6 == 0) {
      b.pay_to_account_id = 13 + rng.below(6);  // a card or a credit line
      b.is_payment_bill = true;                 // following its balance
    }
    if (b.frequency == "weekly" && id % 2 == 0) b.pay_anchor_date = make_date(2024, 3, 4);
    plan.bills.push_back(b);
    // The first change falls in months 0 to 35 and the second in 36 to 71, so those two are in
    // date order whatever is drawn.
    plan.bill_changes[id] = {
        {add_months(kStart, rng.below(36)), engine::AmountChangeKind::Percent, 5.0, false},
        {add_months(kStart, 36 + rng.below(36)), engine::AmountChangeKind::Set, rng.amount(10, 900), false},
        {add_months(kStart, 6), engine::AmountChangeKind::Set, 42.0, true},
    };
    if (id % 17 == 0) {
      // Month 300 lies after every other change of the bill. No multiple of 17 up to 150 is also
      // one of 9, so these bills have no end month of their own.
      plan.bill_changes[id].push_back({add_months(kStart, 300), engine::AmountChangeKind::Ends, std::nullopt, false});
    }
    if (b.is_envelope) plan.month_spending[id] = rng.amount(0, 200);
  }

  for (Id id = 1; id <= 60; ++id) {
    engine::Transfer t;
    t.id = id;
    t.label = "Transfer " + std::to_string(id);
    t.from_account_id = 1 + rng.below(6);
    // Accounts 7 to 18, while the source is one of 1 to 6, so a transfer never goes back to the
    // account it came from.
    t.to_account_id = 7 + rng.below(12);
    t.is_once = id % 10 == 0;
    // Transfers 30 and 60 are multiples of both 10 and 3 and count as once. That leaves three
    // kinds: once with an amount, above with only a floor to keep, and the rest with both.
    t.is_above = !t.is_once && id % 3 == 0;
    if (!t.is_above) t.amount = rng.amount(50, 800);
    if (!t.is_once) t.keep_at_least = rng.amount(500, 3000);
    // A once transfer starts in one of the run's first 120 months; the others start up to 23
    // months before it or in its first month.
    t.start_month = add_months(kStart, t.is_once ? rng.below(120) : -rng.below(24));
    if (id % 8 == 0) t.end_month = add_months(kStart, 60 + rng.below(300));
    if (id % 4 == 0) t.stop_after_total = rng.amount(5000, 50000);
    t.moved_before = id % 4 == 0 ? rng.amount(0, 2000) : 0.0;
    // Ten ids are set aside for each transfer, so they stay distinct across the plan: transfer 15
    // uses 150 to 153, and 154 for its end.
    Id change_id = id * 10;
    t.changes = {
        {change_id++, add_months(kStart, 12 + rng.below(24)), engine::TransferChangeKind::Amount, rng.amount(50, 900),
         false, false},
        {change_id++, add_months(kStart, 24 + rng.below(24)), engine::TransferChangeKind::Keep, rng.amount(500, 4000),
         false, false},
        {change_id++, add_months(kStart, 5), engine::TransferChangeKind::Pause, std::nullopt, true, false},
        {change_id++, add_months(kStart, 7), engine::TransferChangeKind::Amount, 25.0, true, false},
    };
    if (id % 15 == 0) {
      t.changes.push_back(
          {change_id++, add_months(kStart, 250), engine::TransferChangeKind::Ends, std::nullopt, false, false});
    }
    // The list above is not in date order: months 20, 30, 5 and 7 become 5, 7, 20 and 30. The two
    // drawn months can coincide, and the stable sort then keeps them as listed.
    std::stable_sort(t.changes.begin(), t.changes.end(),
                     [](const auto& a, const auto& b) { return a.effective_month < b.effective_month; });
    plan.transfers.push_back(t);
    if (t.stop_after_total) plan.transfer_completed_sums[id] = rng.amount(0, 3000);
  }

  // Five years of history, plus the first months of the run marked done.
  for (int k = -60; k < 3; ++k) {
    // Runs from January 2020 to March 2025, which is 63 months. Each adds 150 bill, 60 income and
    // 60 transfer entries, 17,010 in all.
    const Date m = add_months(kStart, k);
    for (const engine::Bill& b : plan.bills) plan.completions.insert({engine::EventType::Bill, b.id, m, 0});
    for (const engine::IncomeStream& s : plan.income_streams) {
      plan.completions.insert({engine::EventType::Income, s.id, m, 0});
      plan.completions.insert({engine::EventType::Income, s.id, m, 1});
      plan.completions.insert({engine::EventType::Income, s.id, m, 2});
    }
    for (const engine::Transfer& t : plan.transfers) plan.completions.insert({engine::EventType::Transfer, t.id, m, 0});
  }
  for (Id id = 1; id <= 40; ++id) {
    plan.one_time_income.push_back({id, "Windfall", rng.amount(100, 5000), add_months(kStart, rng.below(240)), 1});
    plan.one_time_expenses.push_back(
        {id, "Purchase", rng.amount(100, 5000), add_months(kStart, rng.below(240)), 1 + rng.below(6)});
  }
  std::sort(plan.one_time_income.begin(), plan.one_time_income.end(),
            [](const auto& a, const auto& b) { return a.id < b.id; });
  return plan;
}

void BM_RunProjectionHeavyPlan(benchmark::State& state) {
  // Built once outside the timed loop, so the making of the plan is not measured.
  const engine::Plan plan = heavy_plan();
  // One less than the count because the end is itself a projected month: January 2025 plus 515
  // months is December 2067.
  const Date end = add_months(kStart, kMonths - 1);
  for (auto _ : state) {
    engine::Projection p = engine::run_projection(plan, kStart, end);
    // Keeps the compiler from dropping a projection that nothing reads.
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_RunProjectionHeavyPlan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
