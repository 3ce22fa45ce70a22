/*
 * Checks the rows, amounts and account totals that `build_this_month` gives for a month, and the
 * rule in `card_payment_type` that decides which payments follow a balance. Many cases pass a
 * month record written by hand, so one charge or balance can be varied alone; the others run the
 * real projection and compare the view with it. In those, the plan and the checklist inputs must
 * describe the same bills, spending and ticks, because the projection reads the one and the view
 * reads the other. A month before the current one, the current one and a later one follow
 * different rules, so the fixed months below decide which rule a case meets.
 */
#include "engine/this_month.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/test_plan.h"

namespace engine {
namespace {

using namespace engine::testing;

// Passed as `current_month` throughout. Its first day is a Friday, so a weekly payment anchored on
// 1 March falls on five dates, the k-th (from 0) on day 1 + 7 * k.
const Date kCur = ym(2024, 3);   // five Fridays: 1, 8, 15, 22, 29
const Date kPast = ym(2024, 2);  // four Fridays: 2, 9, 16, 23
const Date kNext = ym(2024, 4);

// Accounts are keyed by their own id, so of two with the same id the later one stays. Bills keep
// the order given, which is the order of the rows. The baseline scenario is set to 1 because the
// field otherwise stays 0.
ThisMonthInputs inputs_with(std::vector<Account> accounts, std::vector<Bill> bills) {
  ThisMonthInputs in;
  for (const Account& a : accounts) in.accounts[a.id] = a;
  in.bills = std::move(bills);
  in.baseline_scenario_id = 1;
  return in;
}

// A month record with just the charges and closing balances filled in. A bill missing from
// `bills_applied` was not charged, and an account missing from `account_balances` has no projected
// balance; cases use both gaps on purpose. Debts are negative here: -120 means 120 is owed.
ProjectionMonth projected(Date month, FlatMap<Id, double> bills_applied, FlatMap<Id, double> balances) {
  ProjectionMonth m;
  m.month = month;
  m.bills_applied = std::move(bills_applied);
  m.account_balances = std::move(balances);
  return m;
}

// Keeps "no row" apart from "a row of unknown amount": the first gives an empty list, the second a
// list holding an empty optional.
std::vector<std::optional<double>> displays(const ThisMonthView& v) {
  std::vector<std::optional<double>> out;
  for (const BillRow& r : v.bills) out.push_back(r.display_amount);
  return out;
}

// Five of the six bills are not due in March, each for its own reason: one starts in April, one
// ended in February, one is due every second month from February (so February and April), one has
// an `Ends` change in March, and one is paid only when planned and has no planned amount. With no
// projection passed, the bill's own schedule and changes decide.
TEST(ThisMonthBills, WhichBillsGetRows) {
  Bill later = bill(1, 10, kNext);
  Bill ended = bill(2, 10, ym(2023, 1));
  ended.end_month = kPast;
  Bill skips = bill(3, 10, kPast, std::nullopt, std::nullopt, "every_2_months");
  Bill ends = bill(4, 10, kPast);
  Bill plain = bill(5, 10, kPast);
  Bill planned_only = bill(6, 10, kPast, std::nullopt, std::nullopt, "when_planned");
  ThisMonthInputs in = inputs_with({}, {later, ended, skips, ends, plain, planned_only});
  in.bill_changes[4] = {AmountChange{kCur, AmountChangeKind::Ends, std::nullopt, true}};
  const ThisMonthView v = build_this_month(in, kCur, kCur, nullptr);
  ASSERT_EQ(v.bills.size(), 1u);
  EXPECT_EQ(v.bills[0].id, 5);
  EXPECT_EQ(v.month, kCur);
}

TEST(ThisMonthBills, BillPaidOnDatesGetsARowPerDate) {
  Bill weekly = bill(1, 40, kPast, 1, std::nullopt, "weekly");
  weekly.pay_anchor_date = make_date(2024, 3, 1);
  weekly.is_envelope = true;
  ThisMonthInputs in = inputs_with({account(1, "checking", 0)}, {weekly});
  // Occurrences count from 1 for a bill paid on dates, so this ticks the payment of 8 March, which
  // is the row at index 1. The other four rows must stay unticked, and no row may take its
  // completion id.
  in.completion_ids[{EventType::Bill, 1, kCur, 2}] = 77;
  in.bill_locks[1] = true;
  // The charge covers the four open payments, 4 * 40 = 160, yet each of the five rows must show
  // 40, the ticked one included: the row's amount is that of one payment, not a fifth of the
  // charge.
  const ProjectionMonth pm = projected(kCur, {{1, 160}}, {{1, 0}});
  const ThisMonthView v = build_this_month(in, kCur, kCur, &pm);
  ASSERT_EQ(v.bills.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    const BillRow& r = v.bills[k];
    EXPECT_EQ(r.occurrence, k + 1);
    EXPECT_EQ(r.date, make_date(2024, 3, static_cast<unsigned>(1 + 7 * k)));
    EXPECT_EQ(r.display_amount, 40);
    EXPECT_FALSE(r.is_envelope);
    EXPECT_FALSE(r.spending.has_value());
    EXPECT_TRUE(r.is_locked);
    EXPECT_EQ(r.completed, k == 1);
    EXPECT_EQ(r.completion_id, k == 1 ? std::optional<Id>(77) : std::nullopt);
  }
}

// Bill 10 asks for 500 from account 1 into account 2, and the cases vary what limits the amount
// shown. In the current month an open row shows the projection's charge, and a ticked one is held
// to the debt at the month's end. Before it, the stored balance is the limit, with a month of
// interest added for a debt.
TEST(ThisMonthBills, DisplayAmounts) {
  const Account checking = account(1, "checking", 5000);
  struct Case {
    const char* name;
    Account target;  // id 2
    bool completed;
    Date month;
    std::optional<ProjectionMonth> pm;
    std::vector<std::optional<double>> expected;  // display amounts; empty: no row
  };
  // At 12 % a year a month's interest is 1 %, so a stored debt of 400 caps a past payment at 404,
  // and the credit line's 100 caps it at 101. Both are below the bill's 500, which makes the cap
  // visible in the result.
  const Account fixed_card = card(2, 400, 0.12, "fixed");
  const Account min_card = card(2, 400, 0.12, "minimum");
  const Account full_card = card(2, 400, 0.12, "full");
  const Account line = credit_line(2, 100, 0.12, std::nullopt);
  const Account savings = account(2, "savings", 100);
  const Case cases[] = {
      {"projected, not done: the projection's charge",
       fixed_card,
       false,
       kCur,
       projected(kCur, {{10, 303}}, {{2, 0}}),
       {303}},
      {"projected, skipped, nothing owed: no row", fixed_card, false, kCur, projected(kCur, {}, {{2, 0}}), {}},
      {"projected, skipped, still owed: a row of 0", fixed_card, false, kCur, projected(kCur, {}, {{2, -5}}), {0}},
      {"projected, skipped, balance-following card keeps its row",
       min_card,
       false,
       kCur,
       projected(kCur, {}, {{2, 0}}),
       {0}},
      {"done into a card on minimum, nothing recorded: no amount",
       min_card,
       true,
       kCur,
       projected(kCur, {{10, 55}}, {{2, -300}}),
       {std::nullopt}},
      {"done into a card on full, nothing recorded: no amount", full_card, true, kPast, std::nullopt, {std::nullopt}},
      {"done, debt target: at most what is owed at the month's end",
       fixed_card,
       true,
       kCur,
       projected(kCur, {}, {{2, -120.004}}),
       {120}},
      {"done, debt target owing more than the bill", fixed_card, true, kCur, projected(kCur, {}, {{2, -900}}), {500}},
      {"done, debt target without a projected balance", fixed_card, true, kCur, projected(kCur, {}, {}), {500}},
      {"done in a past month: the stored balance with a month of interest", line, true, kPast, std::nullopt, {101}},
      {"past month, not done: capped at the stored balance", line, false, kPast, std::nullopt, {101}},
      {"past month, not done: any target account caps", savings, false, kPast, std::nullopt, {100}},
      {"past month, not done: a balance-following card's payment is not known",
       min_card,
       false,
       kPast,
       std::nullopt,
       {std::nullopt}},
      {"a past month ignores a projected month",
       fixed_card,
       false,
       kPast,
       projected(kPast, {{10, 1}}, {{2, 0}}),
       {404}},
  };
  for (const Case& c : cases) {
    // The bill starts in January 2023 so that it is due in both months the cases use. The tick has
    // occurrence 0, the key of a bill with a single row.
    ThisMonthInputs in = inputs_with({checking, c.target}, {bill(10, 500, ym(2023, 1), 1, 2)});
    if (c.completed) in.completion_ids[{EventType::Bill, 10, c.month, 0}] = 5;
    const ThisMonthView v = build_this_month(in, c.month, kCur, c.pm ? &*c.pm : nullptr);
    EXPECT_EQ(displays(v), c.expected) << c.name;
  }
}

// A payment that follows its card's balance is never charged the bill's own
// amount: outside the projection only what is known of the month shows.
TEST(ThisMonthBills, BalanceFollowingPaymentShowsWhatIsKnown) {
  // `recorded` and `one_month_set` are two sources for the same amount, and `expected` is the
  // answer when no projected charge applies. The recorded amount wins over the one set for the
  // month (280 over 300), and with neither the amount stays unknown rather than becoming the
  // bill's own.
  struct Case {
    const char* name;
    Account target;
    bool completed;
    std::optional<double> recorded;  // amount kept with the tick
    std::optional<double> one_month_set;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"nothing known", card(2, 400, 0.12, "minimum"), false, std::nullopt, std::nullopt, std::nullopt},
      {"ticked with an amount", card(2, 400, 0.12, "minimum"), true, 75, std::nullopt, 75},
      {"ticked with an amount, full", card(2, 400, 0.12, "full"), true, 400, std::nullopt, 400},
      {"ticked without one", credit_line(2, 400, 0.12, "interest_only"), true, std::nullopt, std::nullopt,
       std::nullopt},
      {"an amount the plan set for the month", card(2, 400, 0.12, "full"), false, std::nullopt, 300, 300},
      {"the tick's amount over the plan's", card(2, 400, 0.12, "full"), true, 280, 300, 280},
  };
  for (const Case& c : cases) {
    for (const Date month : {kPast, kCur}) {
      ThisMonthInputs in = inputs_with({account(1, "checking", 0), c.target}, {bill(10, 0, ym(2023, 1), 1, 2)});
      if (c.completed) in.completion_ids[{EventType::Bill, 10, month, 0}] = 5;
      if (c.recorded) in.bill_completions_by_month[{10, month}] = *c.recorded;
      // Another month's tick tells nothing of this one.
      in.bill_completions_by_month[{10, kNext}] = 999;
      if (c.one_month_set) in.bill_changes[10] = {AmountChange{month, AmountChangeKind::Set, c.one_month_set, true}};
      const bool projected_month = month == kCur;
      // The same March record is passed for February too, where its charge of 55 and its balance
      // of -345 must have no effect. In March, 55 shows for an open row even in the case where the
      // plan set 300, since the projection's charge comes first.
      const ProjectionMonth pm = projected(kCur, {{10, 55}}, {{2, -345}});
      const ThisMonthView v = build_this_month(in, month, kCur, &pm);
      // The current month shows the projection's charge until it is ticked.
      const std::optional<double> want = projected_month && !c.completed ? std::optional<double>{55} : c.expected;
      EXPECT_EQ(displays(v), (std::vector<std::optional<double>>{want})) << c.name << " in " << date_text(month);
    }
  }
}

// The bill pays into no account, so there is no debt to cap it. The projection left the ticked
// bill out of its charges, and that gap must not turn the row into 0.
TEST(ThisMonthBills, DoneBillWithoutTargetShowsItsOwnAmount) {
  ThisMonthInputs in = inputs_with({account(1, "checking", 0)}, {bill(10, 80, kPast, 1)});
  in.completion_ids[{EventType::Bill, 10, kCur, 0}] = 5;
  const ProjectionMonth pm = projected(kCur, {}, {{1, 0}});
  EXPECT_EQ(displays(build_this_month(in, kCur, kCur, &pm)), (std::vector<std::optional<double>>{80}));
}

// The envelope holds 300. What remains is the month's full amount less the spending, and the
// display amount must equal it. In the open current month the charge is already net: 150 charged
// plus 150 spent gives back 300, and 300 - 150 leaves 150. With 400 spent and nothing charged, 0 +
// 400 - 400 leaves 0, not a negative rest.
TEST(ThisMonthBills, Envelopes) {
  struct Case {
    const char* name;
    std::vector<SpendingEntry> entries;
    Date month;
    std::optional<double> charged;  // the projection's bills_applied entry
    bool completed;
    double spent;
    double remaining;
  };
  const Case cases[] = {
      {"current month: the charge had the spending taken off",
       {{1, 120, "food"}, {2, 30, std::nullopt}},
       kCur,
       150,
       false,
       150,
       150},
      {"current month, overspent: not charged", {{1, 400, std::nullopt}}, kCur, std::nullopt, false, 400, 0},
      {"no entries", {}, kCur, 300, false, -0.0, 300},
      // Later months were charged in full, so the spending is not added back.
      {"next month", {{1, 100, std::nullopt}}, kNext, 300, false, 100, 200},
      {"done this month", {{1, 100, std::nullopt}}, kCur, std::nullopt, true, 100, 200},
      {"past month", {{1, 100, std::nullopt}}, kPast, std::nullopt, false, 100, 200},
  };
  for (const Case& c : cases) {
    Bill envelope = bill(10, 300, ym(2023, 1), 1);
    envelope.is_envelope = true;
    ThisMonthInputs in = inputs_with({account(1, "checking", 0)}, {envelope});
    if (!c.entries.empty()) in.spending_entries[{10, c.month}] = c.entries;
    if (c.completed) in.completion_ids[{EventType::Bill, 10, c.month, 0}] = 5;
    FlatMap<Id, double> applied;
    // An uncharged month leaves the entry out instead of storing 0, which is how the record shows
    // a bill that was skipped or ticked.
    if (c.charged) applied[10] = *c.charged;
    const ProjectionMonth pm = projected(c.month, applied, {{1, 0}});
    const ThisMonthView v = build_this_month(in, c.month, kCur, &pm);
    ASSERT_EQ(v.bills.size(), 1u) << c.name;
    const BillRow& r = v.bills[0];
    ASSERT_TRUE(r.spending.has_value()) << c.name;
    EXPECT_EQ(r.spending->spent_amount, c.spent) << c.name;
    // `EXPECT_EQ` treats 0.0 and -0.0 as equal, so the sign has to be compared on its own. An
    // envelope without entries is expected to give -0.0, and this line fails if the sum starts
    // from a plain 0.0.
    EXPECT_EQ(std::signbit(r.spending->spent_amount), std::signbit(c.spent)) << c.name;
    EXPECT_EQ(r.spending->remaining_amount, c.remaining) << c.name;
    EXPECT_EQ(r.display_amount, c.remaining) << c.name;
    EXPECT_EQ(r.spending->spending_entries.size(), c.entries.size()) << c.name;
  }
}

// Against a real projection from the current month: the spending recorded
// for the current month was taken off the envelope's charge there, while the
// next month was charged in full, so only the current month adds it back.
TEST(ThisMonthBills, EnvelopeAgainstTheProjection) {
  Bill envelope = bill(10, 300, ym(2023, 1), 1);
  envelope.is_envelope = true;
  Plan plan = plan_with({account(1, "checking", 1000)});
  plan.bills = {envelope};
  // The plan holds the current month's spending as one total, while the inputs below list it as
  // entries. Both must come to 120, or adding the spending back would not restore the full 300.
  plan.month_spending[10] = 120;
  const Projection p = run_projection(plan, kCur, kNext);
  // These two checks pin what the view relies on: 300 - 120 = 180 in March, and the full 300 in
  // April. If the projection began to take spending off later months as well, the test would stop
  // here rather than at the view.
  ASSERT_EQ(p.months.at(kCur).bills_applied.at(10), 180);
  ASSERT_EQ(p.months.at(kNext).bills_applied.at(10), 300);

  ThisMonthInputs in = inputs_with({account(1, "checking", 1000)}, {envelope});
  in.spending_entries[{10, kCur}] = {{1, 120, std::nullopt}};
  in.spending_entries[{10, kNext}] = {{2, 100, std::nullopt}};
  const ThisMonthView now = build_this_month(in, kCur, kCur, &p.months.at(kCur));
  EXPECT_EQ(now.bills.at(0).spending->remaining_amount, 180);
  // April is 300 charged less 100 spent, so 200. Adding the spending back here, as in March, would
  // wrongly leave 300.
  const ThisMonthView next = build_this_month(in, kNext, kCur, &p.months.at(kNext));
  EXPECT_EQ(next.bills.at(0).spending->remaining_amount, 200);
  EXPECT_EQ(next.bills.at(0).display_amount, 200);
}

// Eight rows are due in March: five weekly, two for the stream paid twice a month and one monthly.
// Stream 4 belongs to scenario 2, which takes over in April, and stream 5 is paid quarterly from
// January, so next in April.
TEST(ThisMonthIncome, RowsPerPayment) {
  ThisMonthInputs in;
  in.baseline_scenario_id = 1;
  in.scenario_switches = {{std::nullopt, 2, kNext}};
  IncomeStream weekly = stream(1, 1, 500, "weekly", kCur, 1);
  weekly.label = "pay";
  in.income_streams = {weekly, stream(2, 1, 1000.005, "twice_a_month", kPast), stream(3, 1, 700, "monthly", kPast),
                       stream(4, 2, 900, "monthly", kPast), stream(5, 1, 50, "quarterly", ym(2024, 1))};
  in.completion_ids[{EventType::Income, 1, kCur, 3}] = 11;
  in.completion_ids[{EventType::Income, 3, kCur, 0}] = 12;
  const ThisMonthView v = build_this_month(in, kCur, kCur, nullptr);
  ASSERT_EQ(v.income.size(), 8u);
  for (int k = 0; k < 5; ++k) {
    const IncomeRow& r = v.income[static_cast<std::size_t>(k)];
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.label, "pay");
    EXPECT_EQ(r.occurrence, k + 1);
    EXPECT_EQ(r.date, make_date(2024, 3, static_cast<unsigned>(1 + 7 * k)));
    EXPECT_EQ(r.original_stream_id, 1);
    // The month's total counts all five payments, 5 * 500 = 2500, including the ticked one;
    // `amount` stays that of one payment.
    EXPECT_EQ(r.monthly_amount, 2500);
    EXPECT_EQ(r.amount, 500);
    EXPECT_EQ(r.completed, k == 2);
  }
  const IncomeRow& twice2 = v.income[6];
  EXPECT_EQ(twice2.occurrence, 2);
  EXPECT_EQ(twice2.date, std::nullopt);
  // The sum is rounded once, after multiplying: 1000.005 * 2 gives 2000.01. Rounding each payment
  // first would give 2000.00 or 2000.02.
  EXPECT_EQ(twice2.monthly_amount, round2(1000.005 * 2));
  EXPECT_EQ(twice2.label, "");
  const IncomeRow& monthly = v.income[7];
  EXPECT_EQ(monthly.id, 3);
  EXPECT_EQ(monthly.occurrence, 0);
  EXPECT_EQ(monthly.original_stream_id, std::nullopt);
  EXPECT_EQ(monthly.monthly_amount, std::nullopt);
  EXPECT_TRUE(monthly.completed);
  EXPECT_EQ(monthly.completion_id, 12);

  // From April the other scenario is active.
  const ThisMonthView april = build_this_month(in, kNext, kCur, nullptr);
  // Stream 5 falls due in April but belongs to scenario 1, so the switch drops it together with
  // streams 1 to 3.
  ASSERT_EQ(april.income.size(), 1u);
  EXPECT_EQ(april.income[0].id, 4);
}

// A one-time item shows in its planned month alone, and the dates are compared whole: asking for 2
// March finds nothing, which is why callers must pass the first day of a month. The tick is looked
// up by event type as well as by id.
TEST(ThisMonthOneTime, PlannedMonthMustMatchExactly) {
  ThisMonthInputs in;
  in.one_time_income = {{1, "bonus", 300, kCur, 4}, {2, std::nullopt, 20, kNext, std::nullopt}};
  in.one_time_expenses = {{3, "repair", 80, kCur, std::nullopt}};
  in.completion_ids[{EventType::OneTimeExpense, 3, kCur, 0}] = 9;
  const ThisMonthView v = build_this_month(in, kCur, kCur, nullptr);
  ASSERT_EQ(v.one_time_income.size(), 1u);
  EXPECT_EQ(v.one_time_income[0].id, 1);
  EXPECT_EQ(v.one_time_income[0].account_id, 4);
  EXPECT_FALSE(v.one_time_income[0].completed);
  ASSERT_EQ(v.one_time_expenses.size(), 1u);
  EXPECT_TRUE(v.one_time_expenses[0].completed);
  EXPECT_EQ(v.one_time_expenses[0].completion_id, 9);
  EXPECT_TRUE(build_this_month(in, make_date(2024, 3, 2), kCur, nullptr).one_time_income.empty());
}

// In a past month a recorded amount comes first, then the planned one, then 0 for a transfer that
// moves what is above its keep and so has no planned amount. Transfer 4 ended in January and gets
// no row. The projection passed in must be ignored, so `moved`, `reason`, `from_before` and
// `remaining` stay empty.
TEST(ThisMonthTransfers, OutsideAProjectedMonth) {
  ThisMonthInputs in;
  Transfer fixed = transfer(1, 1, 2, ym(2023, 1), 200, 1000);
  // This change puts February's keep at 1500 in place of the transfer's own 1000, so the row must
  // show the changed value.
  fixed.changes = {TransferChange{1, kPast, TransferChangeKind::Keep, 1500.0, true, false}};
  Transfer sweep = transfer(2, 1, 2, ym(2023, 1), std::nullopt, 500);
  sweep.is_above = true;
  Transfer once = transfer(3, 1, 2, kPast, 90);
  once.is_once = true;
  Transfer gone = transfer(4, 1, 2, ym(2023, 1), 10);
  gone.end_month = ym(2024, 1);
  in.transfers = {fixed, sweep, once, gone};
  in.completion_ids[{EventType::Transfer, 1, kPast, 0}] = 3;
  in.transfer_completions_by_month[{1, kPast}] = 75;
  in.transfer_completions_by_month[{2, kPast}] = 12;
  const ProjectionMonth ignored = projected(kPast, {}, {});
  const ThisMonthView v = build_this_month(in, kPast, kCur, &ignored);
  ASSERT_EQ(v.transfers.size(), 3u);
  EXPECT_EQ(v.transfers[0].id, 3);  // the one-time transfer first
  EXPECT_EQ(v.transfers[0].amount, 90);
  EXPECT_EQ(v.transfers[0].keep, 0);
  const TransferRow& f = v.transfers[1];
  EXPECT_EQ(f.id, 1);
  EXPECT_EQ(f.amount, 75);
  EXPECT_EQ(f.planned, 200);
  EXPECT_EQ(f.keep, 1500);
  EXPECT_TRUE(f.completed);
  EXPECT_EQ(f.amount_mode, "fixed");
  EXPECT_EQ(f.moved, std::nullopt);
  EXPECT_EQ(f.reason, std::nullopt);
  EXPECT_EQ(f.from_before, std::nullopt);
  EXPECT_EQ(f.remaining, std::nullopt);
  const TransferRow& s = v.transfers[2];
  EXPECT_EQ(s.amount, 12);  // recorded, even though not marked done
  EXPECT_EQ(s.planned, std::nullopt);
  EXPECT_EQ(s.amount_mode, "above");

  // The tick on transfer 1 is still there, but no amount is recorded now, so its row falls back to
  // the planned 200.
  in.transfer_completions_by_month.clear();
  const ThisMonthView bare = build_this_month(in, kPast, kCur, nullptr);
  EXPECT_EQ(bare.transfers[1].amount, 200);
  EXPECT_EQ(bare.transfers[2].amount, 0);
}

// In a projected month an open row takes its figures from the transfer's result. A ticked row
// cannot use the moved amount, which is 0 because the forecast leaves it out, so it shows the
// recorded amount or else the planned one.
TEST(ThisMonthTransfers, InAProjectedMonth) {
  ThisMonthInputs in;
  Transfer a = transfer(1, 1, 2, ym(2023, 1), 200);
  a.stop_after_total = 5000;
  in.transfers = {a, transfer(2, 1, 2, ym(2023, 1), 300)};
  in.completion_ids[{EventType::Transfer, 2, kCur, 0}] = 8;
  ProjectionMonth pm = projected(kCur, {}, {});
  // Transfer 1 plans 200 but finds 1150 in the account and must keep 1000, so 150 moves and the
  // reason is "short"; of the 5000 it stops after, 4850 remain. The result for id 9 matches no
  // transfer in the inputs and must not create a row.
  pm.transfers = {TransferResult{1, 200.0, 150, TransferReason::Short, 1000, 1150, 1000, 4850.0},
                  TransferResult{2, 300.0, 0, TransferReason::Completed, 0, 1000, 1000, std::nullopt},
                  TransferResult{9, 1.0, 1, TransferReason::Full, 0, 0, 0, std::nullopt}};
  const ThisMonthView v = build_this_month(in, kCur, kCur, &pm);
  ASSERT_EQ(v.transfers.size(), 2u);
  EXPECT_EQ(v.transfers[0].amount, 150);
  EXPECT_EQ(v.transfers[0].moved, 150);
  EXPECT_EQ(v.transfers[0].reason, "short");
  EXPECT_EQ(v.transfers[0].from_before, 1150);
  EXPECT_EQ(v.transfers[0].remaining, 4850);
  EXPECT_EQ(v.transfers[0].keep, 1000);
  EXPECT_EQ(v.transfers[0].stop_after_total, 5000);
  EXPECT_EQ(v.transfers[1].amount, 300);  // done, nothing recorded: the planned amount
  EXPECT_EQ(v.transfers[1].reason, "completed");
  in.transfer_completions_by_month[{2, kCur}] = 280;
  EXPECT_EQ(build_this_month(in, kCur, kCur, &pm).transfers[1].amount, 280);
}

// What each row moves, and each account's month, as the forecast books it:
// a one-time expense charged to a card grows the card's debt (never the
// default account's), a bill a card is named to pay is paid by the default
// account, a bill between two own accounts moves nothing, and for every
// account the month walks from its starting balance to its closing.
TEST(ThisMonthMoves, RowsAndAccountsAsTheForecastBooksThem) {
  // The plan covers a different booking rule with each bill: 10 pays a credit card, 11 names the
  // card as payer and so falls to the default account, 12 goes between two own accounts, and 13
  // pays a credit line.
  Plan plan = plan_with({account(1, "checking", 5000), account(2, "savings", 1000), card(3, 1000, 0.24, "minimum"),
                         credit_line(4, 400, 0.12, std::nullopt)});
  plan.accounts[2].interest_rate = 0.12;
  plan.default_account_id = 1;
  Bill visa = bill(10, 0, ym(2024, 1), 1, 3);
  Bill from_card = bill(11, 40, ym(2024, 1), 3);
  Bill own = bill(12, 70, ym(2024, 1), 1, 2);
  own.is_payment_bill = false;
  Bill line = bill(13, 50, ym(2024, 1), 1, 4);
  plan.bills = {visa, from_card, own, line};
  plan.income_streams = {stream(20, 1, 3000, "monthly", ym(2024, 1), 1)};
  plan.one_time_expenses = {OneTimeItem{30, "New TV", 600, kCur, 3}};
  plan.transfers = {transfer(40, 1, 2, ym(2024, 1), 100)};

  // The inputs are copied from the plan, so the view and the projection describe the same month.
  // The account map is replaced whole by the plan's, with the interest rate set above.
  ThisMonthInputs in = inputs_with({}, plan.bills);
  in.accounts = plan.accounts;
  in.income_streams = plan.income_streams;
  in.one_time_expenses = plan.one_time_expenses;
  in.transfers = plan.transfers;

  const Projection p = run_projection_with_moves(plan, kCur, kCur);
  const ProjectionMonth& pm = p.months.at(kCur);
  const ThisMonthView v = build_this_month(in, kCur, kCur, &pm, &plan);

  // Finds a row by id in whichever row list it is given. An id without a row gives empty moves,
  // the same result as a row that moves nothing.
  auto moves_of = [](const auto& rows, Id id) {
    for (const auto& r : rows) {
      if (r.id == id) return r.moves;
    }
    return RowMoves{};
  };
  // 1 % of 1,000 is below 25: 25 plus a month's interest of 20.
  EXPECT_EQ(moves_of(v.bills, 10), (RowMoves{{1, -45.0}, {3, 45.0}}));
  EXPECT_EQ(moves_of(v.bills, 11), (RowMoves{{1, -40.0}}));
  EXPECT_EQ(moves_of(v.bills, 12), RowMoves{});
  EXPECT_EQ(moves_of(v.bills, 13), (RowMoves{{1, -50.0}, {4, 50.0}}));
  EXPECT_EQ(moves_of(v.one_time_expenses, 30), (RowMoves{{3, -600.0}}));
  EXPECT_EQ(moves_of(v.income, 20), (RowMoves{{1, 3000.0}}));
  EXPECT_EQ(moves_of(v.transfers, 40), (RowMoves{{1, -100.0}, {2, 100.0}}));

  const AccountMonth& checking = v.accounts.at(1);
  EXPECT_EQ(checking.starting, 5000.0);
  EXPECT_EQ(checking.regular_income, 3000.0);
  EXPECT_EQ(checking.regular_bills, 40.0);
  // The Visa's payment is a card payment, the line's a line payment.
  EXPECT_EQ(checking.card_payments, 45.0);
  EXPECT_EQ(checking.line_payments, 50.0);
  EXPECT_EQ(checking.one_time_expenses, 0.0);
  EXPECT_EQ(checking.transfers, -100.0);
  EXPECT_EQ(v.accounts.at(3).one_time_expenses, 600.0);
  EXPECT_EQ(v.accounts.at(3).card_payments, -45.0);
  EXPECT_EQ(v.accounts.at(4).card_payments, 0.0);
  EXPECT_EQ(v.accounts.at(4).line_payments, -50.0);
  // The interest of 11 is taken on 1000 + 100, so the transfer has arrived before interest is
  // worked out.
  EXPECT_EQ(v.accounts.at(2).interest, 11.0);  // 1 % of 1,100
  EXPECT_LT(v.accounts.at(4).interest, 0.0);
  // Bills, payments and expenses are stored as what they take, so the walk subtracts them, while
  // transfers and interest carry their own sign and are added. For the card, a payment of -45
  // therefore raises the balance by 45. A movement put in two categories, or in none, breaks the
  // sum.
  for (const auto& [id, a] : v.accounts) {
    ASSERT_TRUE(a.starting && a.closing) << id;
    const double walked = *a.starting + a.regular_income + a.one_time_income - a.regular_bills - a.card_payments -
                          a.line_payments - a.one_time_expenses + a.transfers + a.interest;
    EXPECT_NEAR(walked, *a.closing, 0.001) << "account " << id;
    EXPECT_EQ(*a.closing, pm.account_balances.find(id)->second) << id;
  }

  // A ticked row moves nothing: the forecast leaves it out.
  in.completion_ids[CompletionKey{EventType::OneTimeExpense, 30, kCur, 0}] = 5;
  // The tick has to be set on both sides: `completion_ids` marks the row in the view, and the
  // plan's completions make the projection leave the expense out. The projection must then be run
  // again, since the earlier record still holds the 600.
  plan.completions = CompletionSet({CompletionKey{EventType::OneTimeExpense, 30, kCur, 0}});
  const Projection ticked = run_projection_with_moves(plan, kCur, kCur);
  const ThisMonthView after = build_this_month(in, kCur, kCur, &ticked.months.at(kCur), &plan);
  EXPECT_EQ(moves_of(after.one_time_expenses, 30), RowMoves{});
  EXPECT_EQ(after.accounts.at(3).one_time_expenses, 0.0);

  // Before the forecast each row moves what it shows, booked the same way,
  // and no account has a balance.
  in.one_time_expenses = {OneTimeItem{30, "New TV", 600, kPast, 3}};
  plan.one_time_expenses = in.one_time_expenses;
  // With no projection, the plan passed last supplies the booking rules. That is how bill 11 still
  // comes out of account 1 although the card is its stored payer.
  const ThisMonthView past = build_this_month(in, kPast, kCur, nullptr, &plan);
  EXPECT_EQ(moves_of(past.one_time_expenses, 30), (RowMoves{{3, -600.0}}));
  EXPECT_EQ(moves_of(past.bills, 11), (RowMoves{{1, -40.0}}));
  EXPECT_EQ(moves_of(past.bills, 12), RowMoves{});
  EXPECT_EQ(past.accounts.at(1).one_time_expenses, 0.0);
  EXPECT_EQ(past.accounts.at(3).one_time_expenses, 600.0);
  EXPECT_FALSE(past.accounts.at(1).starting || past.accounts.at(1).closing);
}

// A bill paid on several dates: its open rows share what the forecast moved,
// in cents, and add up to it.
TEST(ThisMonthMoves, RowsOfABillPaidOnDatesShareItsMoves) {
  Plan plan = plan_with({account(1, "checking", 5000)});
  Bill weekly = bill(1, 10.01, kPast, 1, std::nullopt, "weekly");
  weekly.pay_anchor_date = make_date(2024, 3, 1);
  plan.bills = {weekly};
  ThisMonthInputs in = inputs_with({account(1, "checking", 5000)}, plan.bills);
  const Projection p = run_projection_with_moves(plan, kCur, kCur);
  // Five payments of 10.01 make 50.05. The rows' moves are summed with a small tolerance because
  // they are added as doubles, while the account's own total must match exactly.
  const ThisMonthView v = build_this_month(in, kCur, kCur, &p.months.at(kCur), &plan);
  ASSERT_EQ(v.bills.size(), 5u);
  double total = 0.0;
  for (const BillRow& r : v.bills) {
    ASSERT_EQ(r.moves.size(), 1u);
    total += r.moves[0].second;
  }
  EXPECT_NEAR(total, -50.05, 0.0001);
  EXPECT_EQ(v.accounts.at(1).regular_bills, 50.05);
}

// After the current month, the payment of a debt the forecast has paid off
// is no row, unless the forecast still charges it (the month the debt is
// cleared carries its last payment) or a tick holds one of its payments.
TEST(ThisMonthBills, PaymentOfAPaidOffDebtAfterThisMonth) {
  // Two months after the current one. Fortnightly dates from 1 March fall on 10 and 24 May, so a
  // bill paid on dates has two rows here when it is kept at all.
  const Date later = ym(2024, 5);
  struct Case {
    const char* name;
    Account target;
    std::string frequency;
    double balance;
    double charged;
    // 0 cannot stand for "no tick", because it is the occurrence of a bill's single row, as in the
    // "ticked early" case.
    std::uint8_t ticked;  // 255: no tick
    Date month;
    std::size_t rows;
  };
  const Account minimum_card = card(2, 0, 0.2, "minimum");
  const Account fixed_card = card(2, 0, 0.2, "fixed");
  const Account full_card = card(2, 0, 0.2, "full");
  const Account line = credit_line(2, 0, 0.1, "interest_only");
  // A balance of 0.004 is under a cent and counts as paid off. A card paid in full each month
  // keeps its row even at 0, and a tick on one date keeps both of the month's dates, not just the
  // ticked one.
  const Case cases[] = {
      {"paid off, nothing charged", minimum_card, "monthly", 0, 0, 255, later, 0},
      {"a fixed payment, paid off", fixed_card, "monthly", 0, 0, 255, later, 0},
      {"a credit line, paid off", line, "monthly", 0.004, 0, 255, later, 0},
      {"paid on dates, paid off", minimum_card, "every_2_weeks", 0, 0, 255, later, 0},
      {"still owed", minimum_card, "monthly", -50, 0, 255, later, 1},
      {"the last payment is charged", minimum_card, "monthly", 0, 150, 255, later, 1},
      {"ticked early", minimum_card, "monthly", 0, 0, 0, later, 1},
      {"one date ticked keeps every date", minimum_card, "every_2_weeks", 0, 0, 2, later, 2},
      {"a card paid in full each month", full_card, "monthly", 0, 0, 255, later, 1},
      {"this month keeps its rows", minimum_card, "monthly", 0, 0, 255, kCur, 1},
  };
  for (const Case& c : cases) {
    Bill pay = bill(1, 40, kPast, 9, 2, c.frequency);
    pay.is_payment_bill = true;
    pay.pay_anchor_date = make_date(2024, 3, 1);
    ThisMonthInputs in = inputs_with({account(9, "checking", 100), c.target}, {pay});
    if (c.ticked != 255) in.completion_ids[CompletionKey{EventType::Bill, 1, c.month, c.ticked}] = 7;
    // The charge is entered even when it is 0, so a bill that is present with nothing charged must
    // be treated as not charged.
    const ProjectionMonth m = projected(c.month, {{1, c.charged}}, {{2, c.balance}, {9, 100}});
    const ThisMonthView v = build_this_month(in, c.month, kCur, &m);
    EXPECT_EQ(v.bills.size(), c.rows) << c.name;
  }
}

// The rule depends on the kind of account as well as on the stored type. "minimum" counts for a
// card but not for a credit line, whose balance-following type here is "interest_only", and a
// checking account gives nothing even with "full" stored on it.
TEST(CardPaymentType, OnlyBalanceFollowingRules) {
  EXPECT_EQ(card_payment_type(card(1, 0, 0, "minimum")), "minimum");
  EXPECT_EQ(card_payment_type(card(1, 0, 0, "full")), "full");
  EXPECT_EQ(card_payment_type(card(1, 0, 0, "fixed")), std::nullopt);
  EXPECT_EQ(card_payment_type(card(1, 0, 0, std::nullopt)), std::nullopt);
  EXPECT_EQ(card_payment_type(credit_line(1, 0, 0, "interest_only")), "interest_only");
  EXPECT_EQ(card_payment_type(credit_line(1, 0, 0, "minimum")), std::nullopt);
  Account checking = account(1, "checking", 0);
  checking.cc_payment_type = "full";
  EXPECT_EQ(card_payment_type(checking), std::nullopt);
}

}  // namespace
}  // namespace engine
