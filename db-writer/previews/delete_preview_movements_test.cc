/*
 * Checks the in-memory half of the delete preview: turning a projected month into money movements,
 * finding them by key, comparing the accounts of two plans and finishing the recurrence of changed
 * items. Most tests start from one small plan whose entries each stand for an account rule, and
 * state the expected answer by hand. The faster paths (the reused index, the lookups that go on
 * from a position) are instead held against the plain scan or search, which must agree with them
 * on each input. A change to the shared plan therefore moves the expectations of several tests at
 * once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "db-writer/previews/delete_preview.h"

namespace delete_preview {
namespace {

using engine::make_date;
using std::nullopt;

engine::Account account(engine::Id id, const char* type) {
  engine::Account a;
  a.id = id;
  a.name = "account " + std::to_string(id);
  a.type = type;
  return a;
}

// Either account may be nullopt or 0. The lookups treat both as no account, so the tests can use
// them to reach the same rule by two ways.
engine::Bill bill(engine::Id id, std::optional<engine::Id> from, std::optional<engine::Id> to) {
  engine::Bill b;
  b.id = id;
  b.pay_from_account_id = from;
  b.pay_to_account_id = to;
  return b;
}

engine::OneTimeItem item(engine::Id id, double amount, std::optional<engine::Id> account_id) {
  engine::OneTimeItem i;
  i.id = id;
  i.amount = amount;
  i.account_id = account_id;
  return i;
}

engine::TransferResult result(engine::Id id, double moved) {
  engine::TransferResult r;
  r.id = id;
  r.moved = moved;
  return r;
}

// Checking 2 is the default: the settings name an account the plan does not
// hold, and 2 is the first checking account.
engine::Plan small_plan() {
  engine::Plan plan;
  // Savings account 1 has a lower id than checking 2, so a default picked by id alone would give 1
  // and show up in the expected accounts.
  for (auto a : {account(1, "savings"), account(2, "checking"), account(3, "credit_card"), account(4, "checking")}) {
    plan.accounts[a.id] = a;
  }
  plan.default_account_id = 99;
  // The two entries with id 5 differ in both accounts, (1, 3) against (4, none), so keeping the
  // wrong one cannot go unnoticed.
  plan.bills = {bill(3, 0, 0), bill(5, 1, 3), bill(5, 4, nullopt)};
  engine::IncomeStream with_deposit;
  with_deposit.id = 6;
  with_deposit.deposit_account_id = 1;
  engine::IncomeStream without;
  without.id = 7;
  without.deposit_account_id = 0;
  plan.income_streams = {with_deposit, without};
  engine::Transfer t;
  t.id = 12;
  t.from_account_id = 1;
  t.to_account_id = 0;
  plan.transfers = {t};
  return plan;
}

TEST(DeletePreviewMovements, OneMonthInItsOrderWithEveryAccountRule) {
  engine::ProjectionMonth m;
  // Ids are given out of order on purpose: the month's map sorts them, so 3 comes before 5 in the
  // result. Bill 8 stays although its amount is 0, because only transfers are dropped for moving
  // nothing.
  m.bills_applied = {{5, 40.0}, {3, 20.0}, {8, 0.0}};  // 8: not in the plan
  m.income_applied = {{7, 500.0}, {6, 100.0}, {9, 1.0}};
  // One-time items keep the month's own order, so 21 stays ahead of 20 here, unlike the bills and
  // income.
  m.one_time_income = {item(21, 50.0, 4), item(20, 60.0, nullopt)};
  m.one_time_expenses = {item(31, 70.0, 0), item(30, 80.0, 1)};
  // The smallest move above 0 counts, so 12 stays with 0.01. Transfer 13 is not in the plan and
  // gets no accounts at all: transfers never fall back to the default account.
  m.transfers = {result(11, 0.0), result(12, 0.01), result(13, 5.0)};

  const std::vector<Movement> expected = {
      {kBill, 3, 2, nullopt, 20.0},  // 0 pays from the default, into nothing
      {kBill, 5, 1, 3, 40.0},        // the first bill of the id counts
      {kBill, 8, 2, nullopt, 0.0},
      {kIncome, 6, nullopt, 1, 100.0},
      {kIncome, 7, nullopt, 2, 500.0},
      {kIncome, 9, nullopt, 2, 1.0},
      {kOneTimeIncome, 21, nullopt, 4, 50.0},
      {kOneTimeIncome, 20, nullopt, 2, 60.0},
      {kOneTimeExpense, 31, 2, nullopt, 70.0},
      {kOneTimeExpense, 30, 1, nullopt, 80.0},
      {kTransfer, 12, 1, nullopt, 0.01},  // 11 moved nothing
      {kTransfer, 13, nullopt, nullopt, 5.0},
  };
  // Exact comparison of the amounts works because they are copied from the month, never
  // calculated.
  EXPECT_EQ(month_movements(m, small_plan()), expected);

  // The rest after the bills and income, into a list that held others.
  std::vector<Movement> rest = expected;
  other_movements(m, PlanAccounts(small_plan()), rest);
  // The first six expected entries are the three bills and three income movements, which this call
  // leaves out.
  EXPECT_EQ(rest, std::vector<Movement>(expected.begin() + 6, expected.end()));
}

TEST(DeletePreviewMovements, DefaultAccountFollowsTheEngine) {
  struct Case {
    const char* what;
    std::optional<engine::Id> setting;
    std::vector<engine::Account> accounts;
    std::optional<engine::Id> expected;
  };
  // A held setting wins even when it names a credit card. Without a checking account the lowest id
  // counts, not the first listed: 2 wins over 5.
  const Case cases[] = {
      {"setting held", 3, {account(1, "savings"), account(3, "credit_card")}, 3},
      {"setting not held: first checking", 9, {account(1, "savings"), account(4, "checking")}, 4},
      {"no checking: lowest id", nullopt, {account(5, "savings"), account(2, "investment")}, 2},
      {"no account", nullopt, {}, nullopt},
  };
  for (const auto& c : cases) {
    engine::Plan plan;
    plan.default_account_id = c.setting;
    for (const auto& a : c.accounts) plan.accounts[a.id] = a;
    engine::ProjectionMonth m;
    // Stream 1 is in none of these plans, so its deposit falls back to the default account and the
    // movement shows that account directly.
    m.income_applied = {{1, 10.0}};
    auto list = month_movements(m, plan);
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_EQ(list[0].to_account, c.expected) << c.what;
  }
}

TEST(DeletePreviewMovements, LookupByKindAndIdFindsTheFirstEntry) {
  // Id 4 appears under three kinds and transfer 2 appears twice, with 5 and 6, so a lookup must
  // match both parts of the key and stop at the first hit.
  const std::vector<Movement> list = {
      {kIncome, 4, nullopt, 1, 10.0},       {kTransfer, 2, 1, 2, 5.0},
      {kBill, 2, 1, nullopt, 7.0},          {kTransfer, 2, 1, 2, 6.0},
      {kOneTimeIncome, 4, nullopt, 1, 3.0}, {kOneTimeExpense, 4, 1, nullopt, 9.0},
  };
  EXPECT_FALSE(find_movement(list, "bill", 4)) << "an income id is not a bill";
  EXPECT_FALSE(find_movement(list, "one_time", 4)) << "a prefix of a kind is another kind";
  EXPECT_EQ(find_movement(list, "transfer", 2)->amount, 5.0);

  // The index gives, key by key in key order, what the scan gives.
  auto keys = first_of_each_key(list);
  std::vector<std::pair<std::string_view, engine::Id>> order;
  for (const auto* k : keys) {
    order.emplace_back(k->kind, k->item_id);
    // The scan returns an optional; an empty one is unequal to any movement, so a key the scan
    // cannot find fails here too.
    EXPECT_EQ(*k, find_movement(list, k->kind, k->item_id)) << k->kind << " " << k->item_id;
  }
  const std::vector<std::pair<std::string_view, engine::Id>> expected = {
      {"bill", 2}, {"income", 4}, {"one_time_expense", 4}, {"one_time_income", 4}, {"transfer", 2}};
  EXPECT_EQ(order, expected);
}

// The walk reuses one index for every month; the answer must be what a
// fresh scan gives each list, whatever list came before, including lists
// whose ordered head must be merged with later keys that sort before its
// end.
TEST(DeletePreviewMovements, ReusedIndexGivesEachListsOwnFirstEntries) {
  // In turn: a list already in key order; one whose ordered head ends at transfer 9 and whose last
  // entry, bill 0, must move to the very front; an empty one; a repeated key inside the head; and
  // a kind outside the five words, which sends the index to its text-comparing sort.
  const std::vector<std::vector<Movement>> lists = {
      {{kBill, 1, 1, nullopt, 1.0}, {kBill, 4, 1, nullopt, 2.0}, {kIncome, 2, nullopt, 1, 3.0}},
      {{kBill, 1, 1, nullopt, 1.0},
       {kIncome, 2, nullopt, 1, 3.0},
       {kTransfer, 9, 1, 2, 4.0},
       {kTransfer, 3, 1, 2, 5.0},
       {kOneTimeExpense, 5, 1, nullopt, 6.0},
       {kTransfer, 3, 2, 1, 7.0},
       {kBill, 0, 1, nullopt, 8.0}},
      {},
      {{kTransfer, 2, 1, 2, 1.0}, {kTransfer, 2, 1, 2, 2.0}, {kTransfer, 1, 1, 2, 3.0}},
      {{kIncome, 4, nullopt, 1, 1.0}, {"other", 1, 1, 2, 2.0}, {kBill, 4, 1, nullopt, 3.0}},
  };
  KeyIndex reused;
  for (std::size_t n = 0; n < lists.size(); ++n) {
    const auto& list = lists[n];
    SCOPED_TRACE(n);
    std::vector<std::pair<std::string_view, engine::Id>> expected;
    // The expected keys are built without the index. Sorting must come first, since unique drops
    // only neighbouring duplicates.
    for (const auto& m : list) expected.emplace_back(m.kind, m.item_id);
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return key_less(a.first, a.second, b.first, b.second); });
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    const auto& keys = reused.index(list);
    ASSERT_EQ(keys.size(), expected.size());
    // This compares pointers into the same list, so both must pick the very same entry, not merely
    // an equal one.
    EXPECT_EQ(first_of_each_key(list), keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(std::pair(keys[i]->kind, keys[i]->item_id), expected[i]);
      EXPECT_EQ(*keys[i], find_movement(list, keys[i]->kind, keys[i]->item_id));
    }
  }
}

// Ids asked in ascending order walk forward; any other order still finds
// what the search finds.
TEST(DeletePreviewMovements, LookupsFromWhereTheLastEndedMatchTheSearch) {
  // The plan is a temporary; the lookups hold their own ids and accounts, so they outlive it.
  const PlanAccounts accounts(small_plan());
  const std::vector<std::vector<engine::Id>> orders = {
      {1, 3, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 3, 1}, {5, 5, 3, 9, 6, 7, 1}, {0, 12, 4}};
  for (const auto& ids : orders) {
    // Bills and streams each need their own position, as it is an index into that one list. It
    // starts at 0 again for each order.
    std::size_t bill_at = 0;
    std::size_t stream_at = 0;
    for (auto id : ids) {
      EXPECT_EQ(accounts.bill_from(bill_at, id), accounts.bill(id)) << id;
      EXPECT_EQ(accounts.stream_deposit_from(stream_at, id), accounts.stream_deposit(id)) << id;
    }
  }
}

// The walk passes over an unchanged amount without looking up its accounts
// unless its id is listed: every id whose lookups differ must be listed.
TEST(DeletePreviewMovements, DifferencesListEveryIdWhoseLookupsDiffer) {
  struct Case {
    const char* what;
    std::function<void(engine::Plan&)> edit;
    std::vector<engine::Id> bills, streams, transfers;
  };
  // None of these edits touches the accounts or the setting, so the default stays 2 and a list of
  // differences exists. The added bill 1 is listed because it answered (2, none) while missing and
  // answers (4, 1) afterwards.
  const Case cases[] = {
      {"the same plan", [](engine::Plan&) {}, {}, {}, {}},
      {"the first bill 5 gone: the second counts",
       [](engine::Plan& p) { p.bills.erase(p.bills.begin() + 1); },
       {5},
       {},
       {}},
      {"bill 3 gone: it paid from the default as a missing bill does",
       [](engine::Plan& p) { p.bills.erase(p.bills.begin()); },
       {},
       {},
       {}},
      {"a bill added", [](engine::Plan& p) { p.bills.push_back(bill(1, 4, 1)); }, {1}, {}, {}},
      {"stream 6 deposits to the default",
       [](engine::Plan& p) { p.income_streams[0].deposit_account_id = 0; },
       {},
       {6},
       {}},
      {"transfer 12 gone", [](engine::Plan& p) { p.transfers.clear(); }, {}, {}, {12}},
  };
  const engine::Plan base = small_plan();
  const PlanAccounts before(base);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Plan plan = base;
    c.edit(plan);
    const PlanAccounts after(plan);
    auto diff = before.differences(after);
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->bills, c.bills);
    EXPECT_EQ(diff->streams, c.streams);
    EXPECT_EQ(diff->transfers, c.transfers);
    // The range covers the ids in the plans and some that neither holds. Comparing both ways
    // catches a differing id left out as well as one listed for nothing.
    for (engine::Id id = 0; id <= 14; ++id) {
      auto listed = [id](const std::vector<engine::Id>& ids) { return std::ranges::find(ids, id) != ids.end(); };
      EXPECT_EQ(before.bill(id) != after.bill(id), listed(diff->bills)) << id;
      EXPECT_EQ(before.stream_deposit(id) != after.stream_deposit(id), listed(diff->streams)) << id;
      EXPECT_EQ(before.transfer(id) != after.transfer(id), listed(diff->transfers)) << id;
    }
  }

  // Another default account changes every id neither plan holds.
  engine::Plan other_default = base;
  // The plan holds account 4, so the setting takes effect and moves the default from 2 to 4.
  other_default.default_account_id = 4;
  EXPECT_FALSE(before.differences(PlanAccounts(other_default)));
}

TEST(DeletePreviewMovements, ItemGroupsGetTheirRecurrence) {
  const engine::Date end = make_date(2066, 12, 1);
  struct Case {
    const char* what;
    std::optional<std::int64_t> cadence;
    bool irregular;
    engine::Date last;
    nlohmann::json every_months;
    bool open_ended;
  };
  // An item is open-ended when fewer months remain than one step. Yearly from January 2066 leaves
  // 11, below 12; from December 2065 it leaves 12, which is not. An irregular item uses a step of
  // 1 whatever its cadence, so one month before the end is already too far, though 3 would have
  // allowed it.
  const Case cases[] = {
      {"one month, not the end", nullopt, false, make_date(2066, 11, 1), nullptr, false},
      {"one month, the end", nullopt, false, end, nullptr, true},
      {"monthly to the end", 1, false, end, 1, true},
      {"yearly, 11 months before the end", 12, false, make_date(2066, 1, 1), 12, true},
      {"yearly, 12 months before the end", 12, false, make_date(2065, 12, 1), 12, false},
      {"irregular, at the end", 3, true, end, nullptr, true},
      {"irregular, a month before", 3, true, make_date(2066, 11, 1), nullptr, false},
  };
  std::vector<ItemGroup> groups;
  for (const auto& c : cases) {
    ItemGroup g;
    // The old value must be overwritten, with null too when there is no regular cadence.
    g.item = {{"what", c.what}, {"every_months", "stale"}};
    g.cadence = c.cadence;
    g.irregular = c.irregular;
    g.last_month = c.last;
    groups.push_back(g);
  }
  auto out = finish_item_groups(groups, end);
  // Stops here on a wrong count, since the loop below indexes both lists by the same position.
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(out[i]["what"], cases[i].what);
    EXPECT_EQ(out[i]["every_months"], cases[i].every_months) << cases[i].what;
    EXPECT_EQ(out[i]["open_ended"], cases[i].open_ended) << cases[i].what;
  }
}

}  // namespace
}  // namespace delete_preview
