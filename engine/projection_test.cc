/*
 * Checks the projection with small plans whose results can be worked out by hand, from single
 * steps up to whole runs. Several tests project March 2024 alone and compare balances, applied
 * amounts and totals; the income cases instead drive one step on a RunState, so that nothing else
 * can touch the balance. The last test compares a run stopped early with a full run of the same
 * plan, month by month.
 */
#include "engine/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "engine/month_steps.h"
#include "engine/test_plan.h"

namespace engine {
namespace {

using namespace engine::testing;

const Date kMar = ym(2024, 3);  // five Fridays: 1, 8, 15, 22, 29

// Returns a copy, since callers pass a temporary Projection that is gone by the end of the
// statement.
ProjectionMonth only_month(const Projection& p) {
  EXPECT_EQ(p.months.size(), 1u);
  return p.months.begin()->second;
}

TEST(Projection, DebtsStartNegativeWhateverTheStoredSign) {
  // A debt stored as 500 or as -500 opens at -500, while the checking account keeps its own sign
  // at -20. No account has a rate, so the month's interest changes nothing and net worth is -500 -
  // 500 - 70 - 20 = -1090.
  const Plan plan = plan_with({card(1, 500, std::nullopt, std::nullopt), card(2, -500, std::nullopt, std::nullopt),
                               credit_line(3, 70, std::nullopt, std::nullopt), account(4, "checking", -20)});
  const ProjectionMonth m = only_month(run_projection(plan, kMar, kMar));
  EXPECT_EQ(as_map(m.account_balances), (std::map<Id, double>{{1, -500}, {2, -500}, {3, -70}, {4, -20}}));
  EXPECT_DOUBLE_EQ(m.net_worth, -1090);
}

TEST(Projection, ActiveScenario) {
  struct Case {
    const char* name;
    std::vector<ScenarioSwitch> switches;
    std::vector<Id> expected;  // January to March 2024
  };
  // Each expected list gives the scenario for January, February and March. Of two switches in
  // February the one listed last wins, giving 3. Where from is 7, the plan has no scenario 7 and
  // the switches still apply by date alone: 2 from January, back to 1 in March.
  const Case cases[] = {
      {"no switch", {}, {1, 1, 1}},
      {"switch from February", {{std::nullopt, 2, ym(2024, 2)}}, {1, 2, 2}},
      {"switch after the end", {{std::nullopt, 2, ym(2025, 1)}}, {1, 1, 1}},
      {"two in one month: the later wins", {{1, 2, ym(2024, 2)}, {1, 3, ym(2024, 2)}}, {1, 3, 3}},
      {"from is not read", {{7, 2, ym(2024, 1)}, {7, 1, ym(2024, 3)}}, {2, 2, 1}},
      {"to an unknown scenario", {{std::nullopt, 9, ym(2024, 3)}}, {1, 1, 9}},
  };
  for (const Case& c : cases) {
    Plan plan = plan_with({account(1, "checking", 0)});
    plan.scenarios[2] = Scenario{2, "Raise", false};
    plan.scenarios[3] = Scenario{3, "Move", false};
    plan.scenario_switches = c.switches;
    // Stream 3 has no scenario (a what-if session's own): it pays under every one.
    IncomeStream own = stream(3, 1, 50, "monthly", ym(2024, 1));
    own.scenario_id.reset();
    plan.income_streams = {stream(1, 1, 100, "monthly", ym(2024, 1)), stream(2, 2, 200, "monthly", ym(2024, 1)), own};
    const Projection p = run_projection(plan, ym(2024, 1), ym(2024, 3));
    std::vector<Id> got;
    for (const auto& [month, m] : p.months) got.push_back(m.active_scenario_id.value_or(-1));
    EXPECT_EQ(got, c.expected) << c.name;
    const ProjectionMonth& march = p.months.at(ym(2024, 3));
    const Id active = c.expected.back();
    // Scenario 9 can be active although the plan has no such entry; its name is then empty, and
    // at() must not be asked for it because it would throw.
    EXPECT_EQ(march.active_scenario_name, active == 9 ? "" : p.scenario_names.at(active)) << c.name;
    // Only the active scenario's stream pays, beside the one of no scenario.
    FlatMap<Id, double> income = {{3, 50}};
    if (active == 1) income = {{1, 100}, {3, 50}};
    if (active == 2) income = {{2, 200}, {3, 50}};
    EXPECT_EQ(march.income_applied, income) << c.name;
  }
}

TEST(IncomeStep, PaymentsCompletionsAndAccounts) {
  struct Case {
    const char* name;
    IncomeStream stream;
    std::vector<CompletionKey> completions;
    FlatMap<Id, double> applied;
    double balance;
  };
  IncomeStream weekly = stream(5, 1, 500, "weekly", kMar, 1);
  IncomeStream twice = stream(5, 1, 1000.25, "twice_a_month", kMar, 1);
  IncomeStream zero = stream(5, 1, 0, "monthly", kMar, 1);
  IncomeStream closed = stream(5, 1, 700, "monthly", kMar, 9);
  IncomeStream to_default = stream(5, 1, 700, "monthly", kMar, 0);
  IncomeStream other_scenario = stream(5, 2, 700, "monthly", kMar, 1);
  IncomeStream ended = stream(5, 1, 700, "monthly", ym(2023, 1), 1);
  ended.end_month = ym(2024, 2);
  // Quarterly from January falls due in January and April, which passes over March.
  IncomeStream quarterly_off = stream(5, 1, 700, "quarterly", ym(2024, 1), 1);
  // Account 1 opens at 0, so one number serves as both the balance and the total income. Weekly
  // pay counts the Fridays: 5 * 500 = 2500, and with two marked done 3 * 500 = 1500. Completion
  // keys number such payments from 1; a key with 0 stands for the whole month, so it cancels
  // monthly pay but not weekly pay.
  const Case cases[] = {
      {"weekly, five Fridays", weekly, {}, {{5, 2500}}, 2500},
      {"weekly, two of five done",
       weekly,
       {{EventType::Income, 5, kMar, 1}, {EventType::Income, 5, kMar, 2}},
       {{5, 1500}},
       1500},
      {"weekly, all done",
       weekly,
       {{EventType::Income, 5, kMar, 1},
        {EventType::Income, 5, kMar, 2},
        {EventType::Income, 5, kMar, 3},
        {EventType::Income, 5, kMar, 4},
        {EventType::Income, 5, kMar, 5}},
       {},
       0},
      {"weekly, a whole-month key does not count", weekly, {{EventType::Income, 5, kMar, 0}}, {{5, 2500}}, 2500},
      {"twice a month, one done", twice, {{EventType::Income, 5, kMar, 2}}, {{5, 1000.25}}, 1000.25},
      {"twice a month", twice, {}, {{5, 2000.5}}, 2000.5},
      {"monthly done", stream(5, 1, 700, "monthly", kMar, 1), {{EventType::Income, 5, kMar, 0}}, {}, 0},
      {"monthly, done for another month",
       stream(5, 1, 700, "monthly", kMar, 1),
       {{EventType::Income, 5, ym(2024, 2), 0}},
       {{5, 700}},
       700},
      {"an amount of 0 is applied", zero, {}, {{5, 0}}, 0},
      {"into a closed account", closed, {}, {}, 0},
      {"deposit 0 means the default account", to_default, {}, {{5, 700}}, 700},
      {"another scenario", other_scenario, {}, {}, 0},
      {"after its end", ended, {}, {}, 0},
      {"not due this month", quarterly_off, {}, {}, 0},
  };
  for (const Case& c : cases) {
    Plan plan = plan_with({account(1, "checking", 0)});
    plan.income_streams = {c.stream};
    for (const CompletionKey& k : c.completions) plan.completions.insert(k);
    RunState state(plan, kMar);
    // This must come before the step, since it points the completion index at March and picks the
    // scenario that decides which streams pay.
    ProjectionMonth month = begin_month(state, kMar);
    apply_income(state, month);
    EXPECT_EQ(month.income_applied, c.applied) << c.name;
    EXPECT_DOUBLE_EQ(state.balances.at(1), c.balance) << c.name;
    EXPECT_DOUBLE_EQ(month.total_income, c.balance) << c.name;
  }
}

TEST(IncomeStep, EstimatedRaisesAreFlagged) {
  Plan plan = plan_with({account(1, "checking", 0)});
  plan.income_streams = {stream(1, 1, 1000, "monthly", ym(2023, 1), 1), stream(2, 1, 1000, "monthly", ym(2023, 1), 1)};
  // Only stream 1 gets a rate. Both streams began in January 2023, so by March 2024 one yearly
  // raise has fallen due: 1000 * 1.02 = 1020, and stream 1 alone is flagged as estimated.
  plan.income_streams[0].escalation_rate = 0.02;
  const ProjectionMonth m = only_month(run_projection(plan, kMar, kMar));
  EXPECT_EQ(m.income_applied, (FlatMap<Id, double>{{1, 1020}, {2, 1000}}));
  EXPECT_EQ(m.estimated_income, (FlatSet<Id>{1}));
}

TEST(OneTimeSteps, ListedAndCountedEvenWithoutAnAccount) {
  Plan plan = plan_with({account(1, "checking", 100)});
  // Item 1 names account 9, which does not exist: it is listed and counted in the 350 of income,
  // yet moves no balance. Item 2 names no account and lands in the default one. Item 3 is planned
  // for April and item 4 is already done, so neither appears.
  plan.one_time_income = {OneTimeItem{1, "bonus", 300, kMar, 9}, OneTimeItem{2, "gift", 50, kMar, std::nullopt},
                          OneTimeItem{3, "later", 10, ym(2024, 4), 1}, OneTimeItem{4, "done", 20, kMar, 1}};
  // Items are grouped by their exact planned date and a month is known by its first day, so item
  // 6, planned for the 15th, is not picked up.
  plan.one_time_expenses = {OneTimeItem{5, "repair", 80, kMar, 1},
                            OneTimeItem{6, "mid-month", 5, make_date(2024, 3, 15), 1}};
  plan.completions = {{EventType::OneTimeIncome, 4, kMar, 0}};
  const ProjectionMonth m = only_month(run_projection(plan, kMar, kMar));
  std::vector<Id> income_ids, expense_ids;
  for (const OneTimeItem& i : m.one_time_income) income_ids.push_back(i.id);
  for (const OneTimeItem& i : m.one_time_expenses) expense_ids.push_back(i.id);
  EXPECT_EQ(income_ids, (std::vector<Id>{1, 2}));
  EXPECT_EQ(expense_ids, (std::vector<Id>{5}));
  EXPECT_DOUBLE_EQ(m.total_income, 350);
  EXPECT_DOUBLE_EQ(m.total_expenses, 80);
  EXPECT_DOUBLE_EQ(m.account_balances.at(1), 100 + 50 - 80);
}

TEST(InterestStep, MonthEnd) {
  struct Case {
    const char* name;
    Account account;
    double payment;  // paid into the account this month by a bill from checking
    double expected;
  };
  Account savings = account(2, "savings", -100);
  savings.interest_rate = 0.12;
  Account investment = account(2, "investment", 1000);
  investment.interest_rate = 0.06;
  Account checking = account(2, "checking", 1000);
  checking.interest_rate = 0.06;
  // One month charges a twelfth of the yearly rate. For the card paid 200, the bill first brings
  // -1200 to -1000, then interest is taken on the balance before that payment: 1.02 * -1200 + 200
  // = -1024. The credit line paid 100 works alike: 1.01 * -1000 + 100 = -910. A card on full
  // accrues nothing but is still rounded to cents, hence -1200.004 becomes -1200.
  const Case cases[] = {
      {"savings below zero still grows by its rate", savings, 0, -101},
      {"investment", investment, 0, 1005},
      {"checking earns nothing", checking, 0, 1000},
      {"card: interest on the balance before the payment", card(2, -1200, 0.24, "minimum"), 200, -1024},
      {"card on full accrues nothing", card(2, -1200.004, 0.24, "full"), 0, -1200},
      {"card without a rate", card(2, -1200, std::nullopt, std::nullopt), 0, -1200},
      {"credit line with a rate", credit_line(2, -1000, 0.12, std::nullopt), 0, -1010},
      {"credit line with a payment", credit_line(2, -1000, 0.12, std::nullopt), 100, -910},
  };
  for (const Case& c : cases) {
    Plan plan = plan_with({account(1, "checking", 10000), c.account});
    if (c.payment > 0) {
      // A set amount keeps the card's own payment rule out of the way.
      plan.bills = {bill(10, c.payment, kMar, 1, 2)};
      plan.bill_changes[10] = {AmountChange{kMar, AmountChangeKind::Set, c.payment, false}};
    }
    const ProjectionMonth m = only_month(run_projection(plan, kMar, kMar));
    EXPECT_DOUBLE_EQ(m.account_balances.at(2), c.expected) << c.name;
  }
}

TEST(InterestStep, TheLargestPaymentIntoTheCardCounts) {
  Plan plan = plan_with({account(1, "checking", 10000), card(2, -1500, 0.12, std::nullopt)});
  // Counting both payments instead of the larger would give 1.01 * -1500 + 500 = -1015, so the
  // expected -1014 tells the two rules apart.
  plan.bills = {bill(10, 100, kMar, 1, 2), bill(11, 400, kMar, 1, 2)};
  const ProjectionMonth m = only_month(run_projection(plan, kMar, kMar));
  // -1000 after both; interest on -1000 - 400 = -1400: -1414 + 400.
  EXPECT_DOUBLE_EQ(m.account_balances.at(2), -1014);
}

// The month a payment clears a debt: the payment reaches the account whole,
// the part of it above what was owed is booked as the account's interest, and
// each account's moves take its starting balance to its closing one. Account
// 1 is checking at 1000 and pays every bill; account 2 is the debt.
TEST(PayoffMonth, TheDebtsMovesAddUpAndItsInterestIsBooked) {
  struct Case {
    const char* name;
    Account debt;
    std::vector<Bill> bills;
    std::vector<OneTimeItem> expenses;
    std::map<Id, double> debt_bill_moves;  // bill id -> what it moved into the debt
    double interest;                       // the debt's interest move, 0 for none
    double closing;                        // the debt's balance at month end
  };
  const Date m = kMar;
  // A yearly rate of 0.12 adds 1 percent a month, so a card owing 300 takes at most 303 of a 500
  // payment: 300 clears the debt and 3 is interest. A payment of 301.5 lies under that cap and is
  // taken whole, with 1.5 as interest. Where 200 is paid first, 100 is still owed and the second
  // bill takes 100 * 1.01 = 101.
  const Case cases[] = {
      {"a fixed payment above what is owed pays it with a month of interest",
       card(2, -300, 0.12, std::nullopt),
       {bill(10, 500, m, 1, 2)},
       {},
       {{10, 303}},
       -3,
       0},
      {"a fixed payment between the balance and the cap pays that much interest",
       card(2, -300, 0.12, std::nullopt),
       {bill(10, 301.5, m, 1, 2)},
       {},
       {{10, 301.5}},
       -1.5,
       0},
      {"a card on minimum whose minimum is all it owes",
       card(2, -10, 0.24, "minimum"),
       {bill(10, 100, m, 1, 2)},
       {},
       {{10, 10.2}},
       -0.2,
       0},
      {"a card on minimum with cents",
       card(2, -20.37, 0.1259, "minimum"),
       {bill(10, 100, m, 1, 2)},
       {},
       {{10, 20.58}},
       -0.21,
       0},
      {"a fixed payment with cents",
       card(2, -408.45, 0.1259, "fixed"),
       {bill(10, 500, m, 1, 2)},
       {},
       {{10, 412.74}},
       -4.29,
       0},
      {"a card paid in full accrues no interest",
       card(2, -1000, 0.2, "full"),
       {bill(10, 100, m, 1, 2)},
       {},
       {{10, 1000}},
       0,
       0},
      {"a credit line is capped at what it owes and charged no interest",
       credit_line(2, -300, 0.12, std::nullopt),
       {bill(10, 500, m, 1, 2)},
       {},
       {{10, 300}},
       0,
       0},
      {"the second of two payments clears the card",
       card(2, -300, 0.12, std::nullopt),
       {bill(10, 200, m, 1, 2), bill(11, 200, m, 1, 2)},
       {},
       {{10, 200}, {11, 101}},
       -1,
       0},
      {"a charge after the payoff is charged interest as well",
       card(2, -300, 0.12, std::nullopt),
       {bill(10, 500, m, 1, 2)},
       {OneTimeItem{20, "repair", 50, m, 2}},
       {{10, 303}},
       -6.53,
       -53.53},
      {"a payment with no payer still clears the card",
       card(2, -300, 0.12, std::nullopt),
       {bill(10, 500, m, 9, 2)},
       {},
       {{10, 303}},
       -3,
       0},
      {"a payment that does not clear the card is unchanged",
       card(2, -1000, 0.12, std::nullopt),
       {bill(10, 500, m, 1, 2)},
       {},
       {{10, 500}},
       -10,
       -510},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plan plan = plan_with({account(1, "checking", 1000), c.debt});
    plan.bills = c.bills;
    plan.one_time_expenses = c.expenses;
    const ProjectionMonth month = only_month(run_projection_with_moves(plan, m, m));

    std::map<Id, double> moved{{1, 0.0}, {2, 0.0}};
    std::map<Id, double> debt_bill_moves;
    double interest = 0.0;
    for (const AccountMove& move : month.moves) {
      moved[move.account] += move.amount;
      // A move without a kind is interest. The month-end step books its own charge and the part
      // carried by payments as one amount.
      if (move.account == 2 && !move.kind) interest += move.amount;
      if (move.kind == EventType::Bill) {
        if (move.account == 2) debt_bill_moves[move.item] += move.amount;
        // What the payer paid is what the debt received.
        if (move.account == 1 && month.bills_applied.contains(move.item)) {
          EXPECT_DOUBLE_EQ(move.amount, -month.bills_applied.at(move.item));
        }
      }
    }
    // With cents, 408.45 owed at 0.1259 a year grows to about 412.735 and is taken as 412.74; the
    // 4.29 above the balance is the interest.
    EXPECT_EQ(debt_bill_moves, c.debt_bill_moves);
    for (const auto& [id, amount] : debt_bill_moves) {
      if (month.bills_applied.contains(id)) {
        EXPECT_DOUBLE_EQ(amount, month.bills_applied.at(id)) << id;
      }
    }
    // Where a charge follows the payoff, 3 of the interest came inside the payment. The repair
    // then leaves -50, and month end gives 1.01 * (-50 - 303) + 303 = -53.53, a further 3.53, so
    // the interest adds up to -6.53.
    EXPECT_DOUBLE_EQ(interest, c.interest);
    EXPECT_DOUBLE_EQ(month.account_balances.at(2), c.closing);
    // The opening balance is taken as a debt, as the run does, and all moves are added: -300 + 303
    // - 3 = 0. Interest left unbooked or booked twice would break this sum.
    EXPECT_DOUBLE_EQ(round2(-std::fabs(c.debt.current_balance) + moved[2]), c.closing);
    EXPECT_DOUBLE_EQ(round2(1000 + moved[1]), month.account_balances.at(1));
  }
}

TEST(Projection, RunShape) {
  Plan plan = plan_with({account(1, "checking", 10)});
  // Start falls in May and end in April, so no month is run, yet the names, the sandbox id and the
  // start month are filled in before the loop.
  const Projection empty = run_projection(plan, make_date(2024, 5, 20), make_date(2024, 4, 2), true, 42);
  EXPECT_TRUE(empty.months.empty());
  EXPECT_EQ(empty.account_names, (std::map<Id, std::string>{{1, "account 1"}}));
  EXPECT_EQ(empty.scenario_names, (std::map<Id, std::string>{{1, "Base"}}));
  EXPECT_EQ(empty.sandbox_id, 42);
  EXPECT_EQ(empty.start_month, ym(2024, 5));

  // The day of the month does not matter: 20 November to 2 February covers four months, crossing
  // into the new year.
  const Projection p = run_projection(plan, make_date(2024, 11, 20), make_date(2025, 2, 2));
  EXPECT_EQ(p.sandbox_id, std::nullopt);
  std::vector<Date> months;
  for (const auto& [month, m] : p.months) {
    months.push_back(month);
    EXPECT_EQ(m.month, month);
  }
  EXPECT_EQ(months, (std::vector<Date>{ym(2024, 11), ym(2024, 12), ym(2025, 1), ym(2025, 2)}));

  const Projection none = run_projection(plan_with({}), kMar, kMar);
  EXPECT_EQ(none.months.at(kMar).net_worth, 0.0);
  // Since -0.0 equals 0.0, the comparison above passes for either; the sign bit is what pins the
  // negative zero that the sum in close_month starts from.
  EXPECT_TRUE(std::signbit(none.months.at(kMar).net_worth));
}

// A run stopped at an event holds exactly the whole run's months up to it:
// a card paid down by a payment with interest, pay, a sweep above a floor
// and completed payments before and after the stop.
TEST(Projection, RunStoppedAtAnEventKeepsTheWholeRunsMonths) {
  // The card is stored as 1000 and opens at -1000. In January the 150 payment leaves -850, and
  // interest on the balance before it gives 1.02 * -1000 + 150 = -870, so the debt is shrinking.
  Plan plan = plan_with({account(1, "checking", 900), card(2, 1000, 0.24, std::nullopt), account(3, "savings", 0)});
  plan.bills = {bill(1, 150, ym(2024, 1), 1, 2), bill(2, 40, ym(2024, 1), 1)};
  plan.income_streams = {stream(1, 1, 500, "monthly", ym(2024, 1), 1)};
  plan.transfers = {transfer(1, 1, 3, ym(2024, 1), std::nullopt, 1200)};
  plan.completions = CompletionSet{{EventType::Bill, 1, ym(2024, 2), 0}, {EventType::Bill, 2, ym(2024, 12), 0}};
  const Date start = ym(2024, 1);
  const Date end = ym(2026, 12);
  const Projection whole = run_projection(plan, start, end);

  auto same_month = [](const ProjectionMonth& a, const ProjectionMonth& b) {
    // The figures are compared with exact equality, as both runs do the same arithmetic in the
    // same order up to the stop.
    EXPECT_EQ(as_map(a.account_balances), as_map(b.account_balances));
    EXPECT_EQ(as_map(a.bills_applied), as_map(b.bills_applied));
    EXPECT_EQ(as_map(a.income_applied), as_map(b.income_applied));
    EXPECT_EQ(a.transfers, b.transfers);
    EXPECT_EQ(a.net_worth, b.net_worth);
  };
  const Projection paid = run_projection_until(
      plan, start, end, [](const ProjectionMonth& m) { return m.account_balances.find(2)->second >= 0.0; });
  ASSERT_FALSE(paid.months.empty());
  const Date stop = paid.months.rbegin()->first;
  EXPECT_GT(stop, ym(2024, 3));
  EXPECT_LT(stop, end);
  EXPECT_GE(paid.months.rbegin()->second.account_balances.find(2)->second, 0.0);
  // upper_bound points just past the stop month, so the distance counts the stop month too.
  EXPECT_EQ(paid.months.size(),
            static_cast<std::size_t>(std::distance(whole.months.begin(), whole.months.upper_bound(stop))));
  EXPECT_EQ(paid.end_month, end);
  for (const auto& [month, m] : paid.months) {
    SCOPED_TRACE(month_text(month));
    // The stop month is swapped for -1.0, which passes, so the check bears on the months before
    // it: had the card reached zero in one of them, the run should have ended there.
    EXPECT_LT(month == stop ? -1.0 : m.account_balances.find(2)->second, 0.0);
    same_month(m, whole.months.at(month));
  }

  const Projection never = run_projection_until(plan, start, end, [](const ProjectionMonth&) { return false; });
  ASSERT_EQ(never.months.size(), whole.months.size());
  for (const auto& [month, m] : never.months) same_month(m, whole.months.at(month));

  // A caller may keep the months it was shown while the run goes on: they
  // are the ones the returned projection holds.
  std::vector<const ProjectionMonth*> shown;
  const Projection watched = run_projection_until(plan, start, end, [&](const ProjectionMonth& m) {
    shown.push_back(&m);
    return false;
  });
  ASSERT_EQ(shown.size(), watched.months.size());
  std::size_t i = 0;
  // Months are shown in ascending order and the map iterates likewise, so the two line up by
  // position.
  for (const auto& [month, m] : watched.months) EXPECT_EQ(shown[i++], &m) << month_text(month);
}

}  // namespace
}  // namespace engine
