/*
 * Runs one month of the bill step on small hand-built plans and checks what it leaves behind. Each
 * test fills a Plan, builds a RunState over it, opens a ProjectionMonth with begin_month and hands
 * both to apply_bills, which changes the state's balances and the month's results in place. The
 * expectations then read the charged bills, the account balances, the expense total and the
 * estimated flags. Debts are held as negative balances, so a payment moves them up towards 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/month_steps.h"
#include "engine/test_plan.h"

namespace engine {
namespace {

using namespace engine::testing;

// Serves as the first month of every run here, and as the projected month too except in one
// envelope case.
const Date kMonth = ym(2024, 2);  // Fridays: 2, 9, 16, 23

// One row of the table test. `applied` holds what the payer was charged and kept paying, so a
// payment given back or a transfer between own accounts leaves it empty even though the bill
// exists. `balances` lists every account after the step, including those that must not move. Rows
// that leave out `estimated` expect no bill to be flagged.
struct BillCase {
  const char* name;
  std::vector<Account> accounts;
  std::vector<Bill> bills;
  std::map<Id, double> applied;
  std::map<Id, double> balances;
  double total_expenses;
  std::vector<Id> estimated = {};
  std::optional<Id> default_account = {};  // the plan's stored default
};

Bill with_rate(Bill b, double rate) {
  b.escalation_rate = rate;
  b.start_month = ym(2022, 1);
  return b;
}

// Covers who pays, how much, and where the money goes. On minimum, 2000 owed at 0.18 gives 30 of
// interest plus the larger of 20 and 25, so 55. A fixed 500 into a card owing 300 at 0.12 is
// capped at 300 * 1.01 = 303: the card stops at 0 and the other 3 counts as interest. A credit
// line has no such allowance, so the same payment is capped at 300.
TEST(BillStep, ChargesAndPaysInto) {
  const Date s = kMonth;
  const BillCase cases[] = {
      {"plain bill from the default account",
       {account(1, "checking", 1000)},
       {bill(10, 80, s)},
       {{10, 80}},
       {{1, 920}},
       80},
      {"card at -2000 on minimum pays interest plus 25",
       {account(1, "checking", 1000), card(2, -2000, 0.18, "minimum")},
       {bill(10, 100, s, 1, 2)},
       {{10, 55}},
       {{1, 945}, {2, -1945}},
       55},
      {"small card balance on minimum pays it off",
       {account(1, "checking", 1000), card(2, -10, 0.0, "minimum")},
       {bill(10, 100, s, 1, 2)},
       {{10, 10}},
       {{1, 990}, {2, 0}},
       10},
      {"card on full pays the balance",
       {account(1, "checking", 5000), card(2, -1000, 0.2, "full")},
       {bill(10, 100, s, 1, 2)},
       {{10, 1000}},
       {{1, 4000}, {2, 0}},
       1000},
      {"card in credit on full: charged 0 then given back",
       {account(1, "checking", 500), card(2, 0, 0.2, "full")},
       {bill(10, 100, s, 1, 2)},
       {},
       {{1, 500}, {2, 0}},
       0},
      {"fixed payment capped at the card's balance with a month of interest",
       {account(1, "checking", 1000), card(2, -300, 0.12, std::nullopt)},
       {bill(10, 500, s, 1, 2)},
       {{10, 303}},
       {{1, 697}, {2, 0}},
       303},
      {"fixed payment capped at a credit line's balance",
       {account(1, "checking", 1000), credit_line(2, -300, 0.12, std::nullopt)},
       {bill(10, 500, s, 1, 2)},
       {{10, 300}},
       {{1, 700}, {2, 0}},
       300},
      {"credit line on interest only",
       {account(1, "checking", 1000), credit_line(2, -1200, 0.12, "interest_only")},
       {bill(10, 500, s, 1, 2)},
       {{10, 12}},
       {{1, 988}, {2, -1188}},
       12},
      {"a card cannot pay: the default checking account does",
       {account(1, "checking", 1000), card(2, -50, 0.0, std::nullopt)},
       {bill(10, 80, s, 2)},
       {{10, 80}},
       {{1, 920}, {2, -50}},
       80},
      {"from checking into savings is a transfer, not a bill",
       {account(1, "checking", 1000), account(2, "savings", 0)},
       {bill(10, 80, s, 1, 2)},
       {},
       {{1, 1000}, {2, 0}},
       0},
      {"into an asset account of another type",
       {account(1, "checking", 1000), account(2, "other", 0)},
       {bill(10, 80, s, 1, 2)},
       {},
       {{1, 1000}, {2, 0}},
       0},
      {"from checking into a credit line is charged",
       {account(1, "checking", 1000), credit_line(2, -5000, std::nullopt, std::nullopt)},
       {bill(10, 80, s, 1, 2)},
       {{10, 80}},
       {{1, 920}, {2, -4920}},
       80},
      {"into a non-debt account that is not an own asset type",
       {account(1, "checking", 1000), account(2, "mortgage", 0)},
       {bill(10, 80, s, 1, 2)},
       {{10, 80}},
       {{1, 920}, {2, 80}},
       80},
      {"payer named but closed: nothing charged, the card is still paid down",
       {account(1, "checking", 1000), card(2, -300, 0.12, std::nullopt)},
       {bill(10, 500, s, 9, 2)},
       {},
       {{1, 1000}, {2, 0}},
       0},
      {"payer named but closed, payment below the cap",
       {account(1, "checking", 1000), card(2, -300, 0.12, std::nullopt)},
       {bill(10, 100, s, 9, 2)},
       {},
       {{1, 1000}, {2, -200}},
       0},
      {"second payment into one card is capped against what is left",
       {account(1, "checking", 1000), card(2, -300, 0.0, std::nullopt)},
       {bill(10, 200, s, 1, 2), bill(11, 200, s, 1, 2)},
       {{10, 200}, {11, 100}},
       {{1, 700}, {2, 0}},
       300},
      {"a paid-off card gives the whole payment back",
       {account(1, "checking", 1000), card(2, 0, 0.0, std::nullopt)},
       {bill(10, 200, s, 1, 2)},
       {},
       {{1, 1000}, {2, 0}},
       0},
      // A debt starts negative whatever sign was stored.
      {"a card stored as +25 is owed 25",
       {account(1, "checking", 1000), card(2, 25, 0.0, std::nullopt)},
       {bill(10, 200, s, 1, 2)},
       {{10, 25}},
       {{1, 975}, {2, 0}},
       25},
      {"a closed pay-to account takes nothing",
       {account(1, "checking", 1000)},
       {bill(10, 200, s, 1, 2)},
       {{10, 200}},
       {{1, 800}},
       200},
      {"no account at all", {}, {bill(10, 200, s)}, {}, {}, 0},
      {"before its start month", {account(1, "checking", 1000)}, {bill(10, 80, ym(2024, 3))}, {}, {{1, 1000}}, 0},
      {"estimated raises are flagged",
       {account(1, "checking", 1000)},
       {with_rate(bill(10, 100, s), 0.1)},
       {{10, 121}},
       {{1, 879}},
       121,
       {10}},
      {"a balance-following payment is no estimate",
       {account(1, "checking", 1000), card(2, -400, 0.0, "full")},
       {with_rate(bill(10, 100, s, 1, 2), 0.1)},
       {{10, 400}},
       {{1, 600}, {2, 0}},
       400},
      {"an estimated bill capped at the debt leaves the estimated set",
       {account(1, "checking", 1000), card(2, -50, 0.0, std::nullopt)},
       {with_rate(bill(10, 100, s, 1, 2), 0.1)},
       {{10, 50}},
       {{1, 950}, {2, 0}},
       50},
      {"an estimated bill given back stays estimated",
       {account(1, "checking", 1000), card(2, 0, 0.0, std::nullopt)},
       {with_rate(bill(10, 100, s, 1, 2), 0.1)},
       {},
       {{1, 1000}, {2, 0}},
       0,
       {10}},
      // No account pays itself, whichever way the payer was found: a plan
      // stored with a card or line as its default, a card first by id with
      // no checking account, a bill naming the account it pays.
      {"a card stored as the default does not pay itself",
       {account(1, "checking", 1000), card(2, -300, 0.0, std::nullopt)},
       {bill(10, 100, s, std::nullopt, 2)},
       {},
       {{1, 1000}, {2, -300}},
       0,
       {},
       2},
      {"a card stored as the default, its payment naming the card",
       {account(1, "checking", 1000), card(2, -300, 0.0, "full")},
       {bill(10, 100, s, 2, 2)},
       {},
       {{1, 1000}, {2, -300}},
       0,
       {},
       2},
      {"a card first by id with no checking account is paid by the first account that pays bills",
       {card(1, -300, 0.0, std::nullopt), account(2, "savings", 500)},
       {bill(10, 100, s, std::nullopt, 1)},
       {{10, 100}},
       {{1, -200}, {2, 400}},
       100},
      {"a credit line stored as the default does not pay itself",
       {account(1, "checking", 1000), credit_line(2, -300, 0.0, std::nullopt)},
       {bill(10, 100, s, std::nullopt, 2)},
       {},
       {{1, 1000}, {2, -300}},
       0,
       {},
       2},
      {"a credit line named as its own payer does not pay itself",
       {account(1, "checking", 1000), credit_line(2, -300, 0.0, std::nullopt)},
       {bill(10, 100, s, 2, 2)},
       {},
       {{1, 1000}, {2, -300}},
       0},
  };
  // Every row gets its own plan and state, because apply_bills changes balances and a second row
  // would otherwise start from the first one's results.
  for (const BillCase& c : cases) {
    Plan plan = plan_with({});
    // Stays empty in most rows. The rows that set it name a debt account, to show that a card or
    // line is not charged for its own payment.
    plan.default_account_id = c.default_account;
    for (const Account& a : c.accounts) plan.accounts[a.id] = a;
    plan.bills = c.bills;
    // The plan is complete before the state is built over it, and the state's start month equals
    // the projected month.
    RunState state(plan, kMonth);
    ProjectionMonth month = begin_month(state, kMonth);
    apply_bills(state, month);
    // The row's name goes into each message, since a failing line number alone would not tell
    // which row broke.
    EXPECT_EQ(as_map(month.bills_applied), c.applied) << c.name;
    // Compares the whole map, so money landing in the wrong account fails the row even when the
    // expected accounts are right.
    EXPECT_EQ(as_map(state.balances), c.balances) << c.name;
    EXPECT_DOUBLE_EQ(month.total_expenses, c.total_expenses) << c.name;
    // The set iterates in ascending id order, so `estimated` must be written in that order as
    // well.
    EXPECT_EQ(as_vector(month.estimated_bills), c.estimated) << c.name;
  }
}

// The weekly bill falls on four Fridays and its third payment is done, which leaves 3 * 40.10 =
// 120.30 to charge. Bill 10 is done for the month and bill 12 has both of its payments done, so
// neither may appear in the results.
TEST(BillStep, CompletionsSkipPaymentsAlreadyMade) {
  Plan plan = plan_with({account(1, "checking", 1000)});
  plan.bills = {bill(10, 80, kMonth), bill(11, 40.10, kMonth, std::nullopt, std::nullopt, "weekly"),
                bill(12, 25, kMonth, std::nullopt, std::nullopt, "twice_a_month")};
  // Index 1 is bill 11, by its place in the vector and not by its id. Anchoring it on Friday the
  // 2nd fixes the month's count at four payments.
  plan.bills[1].pay_anchor_date = make_date(2024, 2, 2);
  // Occurrence 0 stands for the whole month of a bill that is not paid per payment; bills paid per
  // payment number theirs from 1.
  plan.completions = {{EventType::Bill, 10, kMonth, 0},
                      {EventType::Bill, 11, kMonth, 3},
                      {EventType::Bill, 12, kMonth, 1},
                      {EventType::Bill, 12, kMonth, 2}};
  RunState state(plan, kMonth);
  ProjectionMonth month = begin_month(state, kMonth);
  apply_bills(state, month);
  // This comparison is exact, so it relies on apply_bills rounding the multiplied amount to cents.
  EXPECT_EQ(month.bills_applied, (FlatMap<Id, double>{{11, 120.3}}));
  EXPECT_DOUBLE_EQ(state.balances.at(1), 1000 - 120.3);
}

// With 300 planned and 120 already spent, the start month charges 180 while March charges the full
// 300. Spending of 300 or 450 leaves nothing to charge, as the remainder is held at 0 and never
// turns into a refund.
TEST(BillStep, EnvelopeSpendingComesOffInTheStartMonthOnly) {
  // An empty `charged` means the bill has no entry at all, which is different from an entry of 0.
  // An empty `spent` means that no spending was recorded.
  struct Case {
    std::optional<double> spent;
    Date month;
    std::optional<double> charged;
  };
  for (const Case& c : {Case{120, kMonth, 180}, Case{120, ym(2024, 3), 300}, Case{300, kMonth, std::nullopt},
                        Case{450, kMonth, std::nullopt}, Case{std::nullopt, kMonth, 300}}) {
    Plan plan = plan_with({account(1, "checking", 1000)});
    plan.bills = {bill(10, 300, kMonth)};
    plan.bills[0].is_envelope = true;
    // Without recorded spending the key stays absent, so the lookup in apply_bills has to fall
    // back to 0.
    if (c.spent) plan.month_spending[10] = *c.spent;
    // The run starts in kMonth even for the March case; that difference between start month and
    // projected month is what switches the deduction off.
    RunState state(plan, kMonth);
    ProjectionMonth month = begin_month(state, c.month);
    apply_bills(state, month);
    // Uses find because a skipped bill has no entry, and `at` would throw.
    auto it = month.bills_applied.find(10);
    const std::optional<double> charged =
        it == month.bills_applied.end() ? std::nullopt : std::optional<double>(it->second);
    EXPECT_EQ(charged, c.charged) << c.spent.value_or(0) << " in " << date_text(c.month);
  }
}

// The card is on full, so following its balance would charge 1000. That rule applies only to an
// amount of the bill's own, and the change sets 250 instead. As 250 is less than the card owes, no
// cap applies and the debt goes from -1000 to -750.
TEST(BillStep, AnAmountSetByAChangeIsNeverReplacedByTheCardRule) {
  Plan plan = plan_with({account(1, "checking", 5000), card(2, -1000, 0.2, "full")});
  plan.bills = {bill(10, 100, kMonth, 1, 2)};
  // Changes are keyed by bill id, and this one takes effect in the projected month itself.
  plan.bill_changes[10] = {AmountChange{kMonth, AmountChangeKind::Set, 250.0, false}};
  RunState state(plan, kMonth);
  ProjectionMonth month = begin_month(state, kMonth);
  apply_bills(state, month);
  EXPECT_EQ(month.bills_applied, (FlatMap<Id, double>{{10, 250}}));
  EXPECT_DOUBLE_EQ(state.balances.at(2), -750);
}

}  // namespace
}  // namespace engine
