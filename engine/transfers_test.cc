/*
 * Checks ordering, monthly settings, the live window and the cap arithmetic directly, then runs
 * apply_transfers on small plans. The step tests fill a Plan, build a RunState from it, open a
 * month with begin_month and only then apply the transfers. They compare the reported results and,
 * in the table of cases, the balances left behind, so a wrong report and a wrong movement of money
 * both show. Small builders near the middle keep the table rows short.
 */
#include "engine/transfers.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/month_steps.h"
#include "engine/test_plan.h"

namespace engine {
namespace {

using namespace engine::testing;

// The kind comes before the month here but after it in TransferChange, which is filled by
// position, so reordering that struct's fields means changing this line too.
TransferChange change(Id id, TransferChangeKind kind, Date month, std::optional<double> value, bool one_month = false,
                      bool in_sandbox = false) {
  return TransferChange{id, month, kind, value, one_month, in_sandbox};
}

TEST(TransferOrder, OnceThenFixedThenSweepsByIdWithin) {
  // The sweep has the lowest id, so sorting by id alone would put it first; it has to come out
  // last.
  Transfer sweep = transfer(1, 1, 2, ym(2024, 1), std::nullopt, 100);
  sweep.is_above = true;
  Transfer fixed3 = transfer(3, 1, 2, ym(2024, 1), 50);
  Transfer once4 = transfer(4, 1, 2, ym(2024, 1), 50);
  once4.is_once = true;
  Transfer fixed2 = transfer(2, 1, 2, ym(2024, 1), 50);
  const std::vector<Transfer> ts = {sweep, fixed3, once4, fixed2};
  std::vector<Id> ids;
  for (const Transfer* t : sorted_transfers(ts)) ids.push_back(t->id);
  EXPECT_EQ(ids, (std::vector<Id>{4, 2, 3, 1}));
}

// A what-if session's transfers run after the live plan's of the same kind
// whatever their ids (a copy of a session has newer ids than the live plan's
// where its source had older), and still by kind first.
TEST(TransferOrder, LiveBeforeWhatIfWithinEachKind) {
  auto made = [](Id id, bool once, bool above, bool in_sandbox) {
    Transfer t = transfer(id, 1, 2, ym(2024, 1), above ? std::nullopt : std::optional<double>{50}, 100);
    t.is_once = once;
    t.is_above = above;
    t.in_sandbox = in_sandbox;
    return t;
  };
  // Each kind has a what-if transfer and at least one live one. The one-time pair gives 6 then 4,
  // the fixed pair 5 then 3, and the sweeps 2, 7, then 1, so the sandbox flag outweighs the id and
  // the kind outweighs both.
  const std::vector<Transfer> ts = {made(1, false, true, true),   made(2, false, true, false),
                                    made(3, false, false, true),  made(4, true, false, true),
                                    made(5, false, false, false), made(6, true, false, false),
                                    made(7, false, true, false)};
  std::vector<Id> ids;
  for (const Transfer* t : sorted_transfers(ts)) ids.push_back(t->id);
  EXPECT_EQ(ids, (std::vector<Id>{6, 4, 5, 3, 2, 7, 1}));
}

TEST(TransferSetting, StandingThenOneMonthChanges) {
  using K = TransferChangeKind;
  // Changes of both kinds share one list, so a lookup that failed to filter by kind would mix the
  // 900 floor into the amounts.
  const std::vector<TransferChange> changes = {
      change(1, K::Amount, ym(2024, 1), 200.0),
      change(2, K::Amount, ym(2024, 3), 50.0, true),
      change(3, K::Keep, ym(2024, 1), 900.0),
      change(5, K::Amount, ym(2024, 6), 400.0, false, true),  // the sandbox's, same month as id 6
      change(6, K::Amount, ym(2024, 6), 300.0),
      change(7, K::Amount, ym(2024, 9), std::nullopt),
  };
  struct Case {
    K kind;
    Date month;
    std::optional<double> expected;
  };
  // The default is 100 throughout. April returns to 200 because the 50 held for March alone. In
  // June the sandbox's 400 is applied after the live 300 and stays. In September a change without
  // a value leaves no setting at all, rather than falling back to 400 or to the default.
  for (const Case& c : {Case{K::Amount, ym(2023, 12), 100.0}, Case{K::Amount, ym(2024, 2), 200.0},
                        Case{K::Amount, ym(2024, 3), 50.0}, Case{K::Amount, ym(2024, 4), 200.0},
                        Case{K::Amount, ym(2024, 6), 400.0}, Case{K::Amount, ym(2024, 9), std::nullopt},
                        Case{K::Keep, ym(2023, 12), 100.0}, Case{K::Keep, ym(2024, 5), 900.0}}) {
    EXPECT_EQ(transfer_setting_for_month(changes, c.kind, c.month, 100.0), c.expected)
        << static_cast<int>(c.kind) << " " << date_text(c.month);
  }
  // The one-month change keeps its place by month, and live id 6 precedes sandbox id 5 in June
  // despite the higher id.
  std::vector<Id> order;
  for (const TransferChange* c : sorted_changes_of_kind(changes, K::Amount)) order.push_back(c->id);
  EXPECT_EQ(order, (std::vector<Id>{1, 2, 6, 5, 7}));
}

TEST(TransferLive, WindowAndStandingEnds) {
  Transfer once = transfer(1, 1, 2, ym(2024, 3), 100);
  once.is_once = true;
  // An end month far ahead must not lengthen a one-time transfer, which is live in its start month
  // and no other.
  once.end_month = ym(2025, 1);
  EXPECT_FALSE(transfer_live_in_month(once, ym(2024, 2)));
  EXPECT_TRUE(transfer_live_in_month(once, ym(2024, 3)));
  EXPECT_FALSE(transfer_live_in_month(once, ym(2024, 4)));

  Transfer monthly = transfer(2, 1, 2, ym(2024, 1), 100);
  monthly.end_month = ym(2024, 8);
  // The standing end in June cuts the transfer off before its own end month of August.
  monthly.changes = {change(1, TransferChangeKind::Ends, ym(2024, 6), std::nullopt),
                     change(2, TransferChangeKind::Ends, ym(2024, 3), std::nullopt, true)};
  EXPECT_TRUE(transfer_live_in_month(monthly, ym(2024, 3)));  // a one-month end is ignored
  EXPECT_TRUE(transfer_live_in_month(monthly, ym(2024, 5)));
  EXPECT_FALSE(transfer_live_in_month(monthly, ym(2024, 6)));
  // Without the ends, the end month alone decides, and it is inclusive: August is live, September
  // is not.
  monthly.changes.clear();
  EXPECT_TRUE(transfer_live_in_month(monthly, ym(2024, 8)));
  EXPECT_FALSE(transfer_live_in_month(monthly, ym(2024, 9)));
}

TEST(TransferStillOwed, CapLessMovedBeforeAndRecorded) {
  Transfer t = transfer(4, 1, 2, ym(2024, 1), 100);
  EXPECT_EQ(transfer_still_owed(t, {}), std::nullopt);
  // The cap of 1000 is first exceeded by 400 + 700 = 1100, which is held at 0. With 100 moved
  // before and 200 recorded, 700 is left; the 999 recorded under id 5 belongs to another transfer
  // and must not count.
  t.stop_after_total = 1000;
  t.moved_before = 400;
  EXPECT_EQ(transfer_still_owed(t, {{4, 700.0}}), (std::pair<Id, double>{4, 0.0}));
  t.moved_before = 100;
  EXPECT_EQ(transfer_still_owed(t, {{4, 200.0}, {5, 999.0}}), (std::pair<Id, double>{4, 700.0}));
}

// The table rows fill this by position, so the field order matters. The balances are those after
// the step and are compared as a whole map, so untouched accounts must be listed too.
struct StepCase {
  const char* name;
  std::vector<Account> accounts;
  std::vector<Transfer> transfers;
  std::vector<TransferResult> expected;
  std::map<Id, double> balances;
  std::vector<CompletionKey> completions = {};
};

// An omitted remaining means the transfer has no cap. That differs from 0.0, a cap used up, and
// the comparison tells the two apart.
TransferResult result(Id id, std::optional<double> planned, double moved, TransferReason reason, double keep,
                      double before, double after, std::optional<double> remaining = std::nullopt) {
  return TransferResult{id, planned, moved, reason, keep, before, after, remaining};
}

// The month in which the table's cases run, and the start month the once and sweep builders give.
const Date kM = ym(2024, 3);

Transfer once(Id id, Id from, Id to, std::optional<double> amount) {
  Transfer t = transfer(id, from, to, kM, amount);
  t.is_once = true;
  return t;
}
// A sweep has no amount of its own; what it moves is whatever the source holds above the floor.
Transfer sweep(Id id, Id from, Id to, double keep) {
  Transfer t = transfer(id, from, to, kM, std::nullopt, keep);
  t.is_above = true;
  return t;
}
// Takes and returns a copy, so it can be nested with with_changes inside a table row.
Transfer capped(Transfer t, double stop) {
  t.stop_after_total = stop;
  return t;
}
// Replaces any changes the transfer already had rather than adding to them.
Transfer with_changes(Transfer t, std::vector<TransferChange> changes) {
  t.changes = std::move(changes);
  return t;
}

TEST(TransferStep, OneMonth) {
  using R = TransferReason;
  // Used by the paused case and by the marked-done case. The latter expects Completed because
  // apply_transfers looks at completions before it looks at pauses, and it still reports the cap's
  // 1000 untouched.
  const auto pause = change(9, TransferChangeKind::Pause, kM, std::nullopt, true);
  // Planned keeps the wish and moved the outcome. With 1200 in the source and a floor of 1000, a
  // fixed 300 finds 200 available and runs short. A sweep from 1500 over the same floor plans 500,
  // but a card owing 200 takes 200. A cap with 150 left cuts 300 to 150 and reports Done. A
  // one-time transfer without an amount still reports Full, as Nothing is chosen for monthly
  // transfers by the amount moved. In the mixed case 1000 falls to 950, then 850, and the sweep
  // takes the rest.
  const StepCase cases[] = {
      {"a one-time transfer ignores the balance",
       {account(1, "checking", 100), account(2, "savings", 0)},
       {once(1, 1, 2, 500)},
       {result(1, 500, 500, R::Full, 0, 100, -400)},
       {{1, -400}, {2, 500}}},
      {"a one-time transfer without an amount",
       {account(1, "checking", 100), account(2, "savings", 0)},
       {once(1, 1, 2, std::nullopt)},
       {result(1, 0, 0, R::Full, 0, 100, 100)},
       {{1, 100}, {2, 0}}},
      {"fixed amount above the floor runs short",
       {account(1, "checking", 1200), account(2, "savings", 0)},
       {transfer(1, 1, 2, kM, 300, 1000)},
       {result(1, 300, 200, R::Short, 1000, 1200, 1000)},
       {{1, 1000}, {2, 200}}},
      {"a sweep below its floor moves nothing",
       {account(1, "checking", 900), account(2, "savings", 0)},
       {sweep(1, 1, 2, 1000)},
       {result(1, 0, 0, R::Nothing, 1000, 900, 900)},
       {{1, 900}, {2, 0}}},
      {"a sweep into a card moves only what is owed",
       {account(1, "checking", 1500), card(2, -200, 0.2, std::nullopt)},
       {sweep(1, 1, 2, 1000)},
       {result(1, 500, 200, R::OwedLess, 1000, 1500, 1300)},
       {{1, 1300}, {2, 0}}},
      {"a capped transfer moves its last part",
       {account(1, "checking", 5000), account(2, "savings", 0)},
       {capped(transfer(1, 1, 2, kM, 300), 150)},
       {result(1, 300, 150, R::Done, 0, 5000, 4850, 0.0)},
       {{1, 4850}, {2, 150}}},
      {"a capped transfer with room left",
       {account(1, "checking", 5000), account(2, "savings", 0)},
       {capped(transfer(1, 1, 2, kM, 300), 1000)},
       {result(1, 300, 300, R::Full, 0, 5000, 4700, 700.0)},
       {{1, 4700}, {2, 300}}},
      {"marked done: nothing moves, even when also paused",
       {account(1, "checking", 5000), account(2, "savings", 0)},
       {with_changes(capped(transfer(1, 1, 2, kM, 300), 1000), {pause})},
       {result(1, 300, 0, R::Completed, 0, 5000, 5000, 1000.0)},
       {{1, 5000}, {2, 0}},
       {{EventType::Transfer, 1, kM, 0}}},
      {"a capped transfer with nothing left is skipped",
       {account(1, "checking", 5000), account(2, "savings", 0)},
       {capped(transfer(1, 1, 2, kM, 300), 0)},
       {},
       {{1, 5000}, {2, 0}}},
      {"a capped transfer with nothing left still shows when done",
       {account(1, "checking", 5000), account(2, "savings", 0)},
       {capped(transfer(1, 1, 2, kM, 300), 0)},
       {result(1, 300, 0, R::Completed, 0, 5000, 5000, 0.0)},
       {{1, 5000}, {2, 0}},
       {{EventType::Transfer, 1, kM, 0}}},
      {"a closed source",
       {account(2, "savings", 0)},
       {transfer(1, 1, 2, kM, 300)},
       {result(1, 300, 0, R::Nothing, 0, 0, 0)},
       {{2, 0}}},
      {"a closed destination",
       {account(1, "checking", 700)},
       {transfer(1, 1, 2, kM, 300)},
       {result(1, 300, 0, R::Nothing, 0, 700, 700)},
       {{1, 700}}},
      {"a one-month pause",
       {account(1, "checking", 700), account(2, "savings", 0)},
       {with_changes(transfer(1, 1, 2, kM, 300), {pause})},
       {result(1, 300, 0, R::Paused, 0, 700, 700)},
       {{1, 700}, {2, 0}}},
      {"two sweeps from one account: the lower id sweeps first",
       {account(1, "checking", 1500), account(2, "savings", 0), account(3, "savings", 0)},
       {sweep(5, 1, 3, 1000), sweep(4, 1, 2, 1000)},
       {result(4, 500, 500, R::Full, 1000, 1500, 1000), result(5, 0, 0, R::Nothing, 1000, 1000, 1000)},
       {{1, 1000}, {2, 500}, {3, 0}}},
      {"one-time before fixed before sweeps",
       {account(1, "checking", 1000), account(2, "savings", 0), account(3, "savings", 0)},
       {sweep(1, 1, 3, 0), transfer(2, 1, 2, kM, 100), once(3, 1, 2, 50)},
       {result(3, 50, 50, R::Full, 0, 1000, 950), result(2, 100, 100, R::Full, 0, 950, 850),
        result(1, 850, 850, R::Full, 0, 850, 0)},
       {{1, 0}, {2, 150}, {3, 850}}},
      {"ended by a standing change",
       {account(1, "checking", 1000), account(2, "savings", 0)},
       {with_changes(transfer(1, 1, 2, ym(2024, 1), 100), {change(3, TransferChangeKind::Ends, ym(2024, 2), std::nullopt)})},
       {},
       {{1, 1000}, {2, 0}}},
      {"a one-month end is ignored",
       {account(1, "checking", 1000), account(2, "savings", 0)},
       {with_changes(transfer(1, 1, 2, ym(2024, 1), 100), {change(3, TransferChangeKind::Ends, kM, std::nullopt, true)})},
       {result(1, 100, 100, R::Full, 0, 1000, 900)},
       {{1, 900}, {2, 100}}},
      {"past its end month",
       {account(1, "checking", 1000), account(2, "savings", 0)},
       {[] {
         // Built in a lambda called on the spot, since no builder here sets an end month. Ending
         // in February, the transfer leaves no row in March.
         Transfer t = transfer(1, 1, 2, ym(2024, 1), 100);
         t.end_month = ym(2024, 2);
         return t;
       }()},
       {},
       {{1, 1000}, {2, 0}}},
      {"a pause in another month",
       {account(1, "checking", 1000), account(2, "savings", 0)},
       {with_changes(transfer(1, 1, 2, kM, 100), {change(9, TransferChangeKind::Pause, ym(2024, 4), std::nullopt, true)})},
       {result(1, 100, 100, R::Full, 0, 1000, 900)},
       {{1, 900}, {2, 100}}},
      {"not yet started",
       {account(1, "checking", 1000), account(2, "savings", 0)},
       {transfer(1, 1, 2, ym(2024, 4), 100)},
       {},
       {{1, 1000}, {2, 0}}},
  };
  for (const StepCase& c : cases) {
    Plan plan = plan_with({});
    for (const Account& a : c.accounts) plan.accounts[a.id] = a;
    plan.transfers = c.transfers;
    // The plan gets its transfers in ascending id however the case lists them, while the expected
    // results are in running order: the mixed case goes in as 1, 2, 3 and comes out as 3, 2, 1.
    std::sort(plan.transfers.begin(), plan.transfers.end(),
              [](const Transfer& a, const Transfer& b) { return a.id < b.id; });
    for (const CompletionKey& k : c.completions) plan.completions.insert(k);
    // A fresh plan and state for each case, so balances and caps used up by one cannot reach the
    // next.
    RunState state(plan, kM);
    ProjectionMonth month = begin_month(state, kM);
    apply_transfers(state, month);
    // The whole list is compared, so a transfer that is skipped must have no row at all; a row
    // with zero moved would fail.
    EXPECT_EQ(month.transfers, c.expected) << c.name;
    EXPECT_EQ(as_map(state.balances), c.balances) << c.name;
  }
}

TEST(TransferStep, ACappedTransferStopsAfterItsLastPart) {
  Plan plan = plan_with({account(1, "checking", 5000), account(2, "savings", 0)});
  plan.transfers = {capped(transfer(1, 1, 2, kM, 300), 450)};
  // One state serves all three months, because the balances and the cap left over have to carry
  // from one month to the next.
  RunState state(plan, kM);
  std::vector<std::vector<TransferResult>> months;
  for (Date m : {ym(2024, 3), ym(2024, 4), ym(2024, 5)}) {
    ProjectionMonth month = begin_month(state, m);
    apply_transfers(state, month);
    months.push_back(month.transfers);
  }
  using R = TransferReason;
  // The cap of 450 less the first 300 leaves 150.
  EXPECT_EQ(months[0], (std::vector<TransferResult>{result(1, 300, 300, R::Full, 0, 5000, 4700, 150.0)}));
  // The plan is still 300, but 150 is all the cap allows, which brings it to exactly 0.
  EXPECT_EQ(months[1], (std::vector<TransferResult>{result(1, 300, 150, R::Done, 0, 4700, 4550, 0.0)}));
  // With nothing left and no completion recorded, the transfer is passed over before a row is
  // added.
  EXPECT_TRUE(months[2].empty());
}

}  // namespace
}  // namespace engine
