/*
 * Checks how stored plan rows become engine values, both through single readers and through
 * load_plan_inputs, which assembles a whole plan. Most tests write rows with SQL into a temporary
 * plan, read them back over a read-only connection and compare values, order or the exact error
 * text. Where the schema would refuse a row, the test first replaces the table with an
 * unconstrained one. Further tests cover older table shapes, by altering the schema or by copying
 * a stored early database. Setup that changes a table has to come before the read that depends on
 * it.
 */
#include "db-loader/readers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db-loader/test_support.h"
#include "db-loader/this_month_readers.h"

namespace loader {
namespace {

using engine::make_date;
using testing::TempPlan;

// Gives each test its own plan with the current schema. Tests write through exec and read through
// ro(), so writing and reading use separate paths to the same file.
class Readers : public ::testing::Test {
 protected:
  void SetUp() override { plan_ = TempPlan::with_schema(); }

  void exec(const std::string& sql) { plan_->exec(sql); }

  // Opens the plan on first use, which lets a test finish its setup SQL beforehand. Later calls
  // reuse the connection, and rows written by exec in between are seen by the next read; the tests
  // that alternate between the two depend on that.
  sqlite::Connection& ro() {
    if (ro_.handle() == nullptr) {
      auto c = open_plan_readonly(plan_->path());
      EXPECT_TRUE(c.has_value()) << (c ? "" : loader_error_text(c.error()));
      ro_ = std::move(*c);
    }
    return ro_;
  }

  // Loads the whole plan, by default the live one as of March 2024, so a fault in any table the
  // loader reads shows up here and not just in the table under test.
  LoadResult<engine::Plan> load(std::optional<engine::Id> sandbox = std::nullopt,
                                engine::Date month = make_date(2024, 3, 1)) {
    return load_plan_inputs(ro(), month, sandbox);
  }

  // For loads that must fail. If the load succeeds, the expectation here fails and the empty text
  // returned will not match the message the caller compares with.
  std::string load_error(std::optional<engine::Id> sandbox = std::nullopt) {
    auto p = load(sandbox);
    EXPECT_FALSE(p.has_value());
    return p ? std::string() : loader_error_text(p.error());
  }

  // A plan whose columns are not constrained, for rows the real schema
  // would refuse but older or damaged files may hold.
  void loosen(const std::string& table, const std::string& columns) {
    // The rows already in the table are lost, so this belongs before the inserts. Tests that
    // insert without naming columns depend on the order given here.
    exec("DROP TABLE " + table + "; CREATE TABLE " + table + " (" + columns + ");");
  }

  std::unique_ptr<TempPlan> plan_;
  // Has no handle until ro() opens it. Being declared after plan_, it is destroyed first, so the
  // connection is gone before the plan it reads.
  sqlite::Connection ro_;
};

// Account 2 is inactive and must not appear, which leaves two of the three rows.
TEST_F(Readers, AccountsAreActiveOnesWithFlagsAndOptionals) {
  exec(R"(
    INSERT INTO accounts (id, name, type, current_balance, is_active) VALUES (1, 'Checking', 'checking', 100, 1);
    INSERT INTO accounts (id, name, type, is_active) VALUES (2, 'Closed', 'savings', 0);
    INSERT INTO accounts (id, name, type, current_balance, cc_is_autopay, cc_payment_type, interest_rate,
                          credit_limit, cc_closing_day, cc_payment_account_id)
      VALUES (3, 'Card', 'credit_card', 250.5, 7, 'minimum', 0.24, 5000, 12, 1);
  )");
  auto accounts = read_accounts(ro());
  ASSERT_TRUE(accounts.has_value());
  ASSERT_EQ(accounts->size(), 2u);
  const auto& checking = accounts->at(1);
  EXPECT_EQ(checking.name, "Checking");
  EXPECT_EQ(checking.current_balance, 100.0);  // INTEGER storage reads as a float
  EXPECT_FALSE(checking.cc_is_autopay);
  EXPECT_FALSE(checking.credit_limit.has_value());
  const auto& card = accounts->at(3);
  // Stored as 7: any non-zero number switches the flag on.
  EXPECT_TRUE(card.cc_is_autopay);
  EXPECT_EQ(card.cc_payment_type, "minimum");
  EXPECT_EQ(card.interest_rate, 0.24);
  EXPECT_EQ(card.credit_limit, 5000.0);
  EXPECT_EQ(card.cc_closing_day, 12);
  EXPECT_EQ(card.cc_payment_account_id, 1);
}

// The schema brings a scenario of its own. Its flag is cleared first so that only 3 and 5 are
// candidates, and they are inserted with the higher id first so that insertion order cannot give
// the right answer by chance.
TEST_F(Readers, BaselineIsTheLowestFlaggedScenario) {
  exec(
      "UPDATE scenarios SET is_baseline = 0; INSERT INTO scenarios (id, name, is_baseline) VALUES (5, 'B', 1), "
      "(3, 'A', 1), (4, 'C', 0);");
  auto p = load();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->baseline_scenario_id, 3);
  // The three inserted scenarios and the one from the schema; those without the flag are loaded as
  // well.
  EXPECT_EQ(p->scenarios.size(), 4u);
}

// The scenario itself remains, so what fails is the absence of a flag and not an empty table.
TEST_F(Readers, NoBaselineFailsTheLoad) {
  exec("UPDATE scenarios SET is_baseline = 0");
  EXPECT_EQ(load_error(), "no baseline scenario found (set is_baseline = 1 on one scenario)");
}

// One set of rows, divided between the live plan and sessions 5 and 6, is loaded four times with
// different sandboxes. Each load must contain the live rows plus those of the one session named,
// and nothing of the other.
TEST_F(Readers, SandboxRowsJoinTheLiveOnesOnlyWhenAsked) {
  exec(R"(
    INSERT INTO sandbox_sessions (id, label) VALUES (5, 'five'), (6, 'six');
    INSERT INTO accounts (id, name) VALUES (1, 'Checking'), (2, 'Savings');
    INSERT INTO income_streams (id, scenario_id, label, amount, start_month, sandbox_session_id) VALUES
      (1, 1, 'live', 100, '2024-01-01', NULL), (2, 1, 'five', 200, '2024-01-01', 5),
      (3, 1, 'six', 300, '2024-01-01', 6), (4, 1, 'live2', 400, '2024-01-01', NULL);
    INSERT INTO bills (id, label, default_amount, start_month, sandbox_session_id) VALUES
      (1, 'live', 10, '2024-01-01', NULL), (2, 'five', 20, '2024-01-01', 5), (3, 'six', 30, '2024-01-01', 6);
    INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, sandbox_session_id) VALUES
      ('bill', 1, '2024-05-01', 'set', 11, NULL), ('bill', 1, '2024-05-01', 'set', 12, 5),
      ('bill', 1, '2024-06-01', 'set', 13, 6);
    INSERT INTO scenario_switches (to_scenario_id, switch_month, sandbox_session_id) VALUES
      (1, '2025-01-01', 5);
    INSERT INTO one_time_income (id, label, amount, planned_month, sandbox_session_id) VALUES
      (1, 'a', 1, '2024-03-01', NULL), (2, 'b', 2, '2024-03-01', 5), (3, 'c', 3, '2024-03-01', NULL);
    INSERT INTO one_time_expenses (id, label, amount, planned_month, sandbox_session_id) VALUES
      (1, 'a', 1, '2024-03-01', 6);
    INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month,
                           sandbox_session_id) VALUES
      (1, 'live', 1, 2, 'monthly', 'fixed', 50, '2024-01-01', NULL),
      (2, 'five', 1, 2, 'monthly', 'fixed', 60, '2024-01-01', 5);
  )");
  // Keeps the order of the list, so the comparisons below check the sequence as well as the
  // membership.
  auto ids = [](const auto& list) {
    std::vector<engine::Id> out;
    for (const auto& x : list) out.push_back(x.id);
    return out;
  };
  // What one load should give: the ids of each list in order, the number of changes of bill 1, and
  // the number of switches.
  struct Case {
    std::optional<engine::Id> sandbox;
    std::vector<engine::Id> streams, bills, income_items, expense_items, transfers;
    std::size_t bill_changes;
    std::size_t switches;
  };
  // Bill 1 has one live change. Session 5 adds one for the same month and session 6 one for June,
  // so either session sees 2 and the live plan sees 1. The only switch belongs to session 5, and
  // the only one-time expense to session 6.
  const Case cases[] = {
      {std::nullopt, {1, 4}, {1}, {1, 3}, {}, {1}, 1, 0},
      // The session's one-time income after the live plan's, whatever its id.
      {5, {1, 2, 4}, {1, 2}, {1, 3, 2}, {}, {1, 2}, 2, 1},
      {6, {1, 3, 4}, {1, 3}, {1, 3}, {1}, {1}, 2, 0},
      {99, {1, 4}, {1}, {1, 3}, {}, {1}, 1, 0},  // names no session: the live plan
  };
  for (const auto& c : cases) {
    // Names the failing case by its sandbox id, with -1 standing for the live plan.
    SCOPED_TRACE(c.sandbox.value_or(-1));
    auto p = load(c.sandbox);
    ASSERT_TRUE(p.has_value()) << loader_error_text(p.error());
    EXPECT_EQ(ids(p->income_streams), c.streams);
    EXPECT_EQ(ids(p->bills), c.bills);
    EXPECT_EQ(ids(p->one_time_income), c.income_items);
    EXPECT_EQ(ids(p->one_time_expenses), c.expense_items);
    EXPECT_EQ(ids(p->transfers), c.transfers);
    EXPECT_EQ(p->bill_changes[1].size(), c.bill_changes);
    EXPECT_EQ(p->scenario_switches.size(), c.switches);
    // A session's own stream pays under every scenario; a live one keeps its own.
    for (const auto& s : p->income_streams) {
      // These ids repeat the rows inserted above with a NULL session; a live stream added there
      // has to be added here too.
      const bool live = s.id == 1 || s.id == 4;
      EXPECT_EQ(s.scenario_id, live ? std::optional<engine::Id>(1) : std::nullopt) << s.id;
    }
  }
}

// One stream with every optional field filled, followed by three whose raise months of 0, 13 and
// -1 lie just outside or below the range of 1 to 12. Those must load without a raise month instead
// of failing.
TEST_F(Readers, IncomeStreamFieldsAndRaiseMonthRange) {
  exec(R"(
    INSERT INTO income_streams (id, scenario_id, label, amount, frequency, pay_anchor_date, start_month, end_month,
                                deposit_account_id, escalation_rate, raise_month) VALUES
      (1, 1, 'Pay', 2500, 'every_2_weeks', '2024-01-05', '2024-01-01', '2030-12-01', 4, 0.03, 12),
      (2, 1, 'Zero', 1, 'monthly', NULL, '2024-05-15', NULL, NULL, NULL, 0),
      (3, 1, 'Big', 1, 'monthly', NULL, '2024-01-01', NULL, NULL, NULL, 13),
      (4, 1, 'Neg', 1, 'monthly', NULL, '2024-01-01', NULL, NULL, NULL, -1);
  )");
  auto streams = read_income_streams(ro(), std::nullopt);
  ASSERT_TRUE(streams.has_value());
  ASSERT_EQ(streams->size(), 4u);
  const auto& pay = (*streams)[0];
  EXPECT_EQ(pay.label, "Pay");
  EXPECT_EQ(pay.frequency, "every_2_weeks");
  EXPECT_EQ(pay.pay_anchor_date, make_date(2024, 1, 5));
  EXPECT_EQ(pay.end_month, make_date(2030, 12, 1));
  EXPECT_EQ(pay.deposit_account_id, 4);
  EXPECT_EQ(pay.escalation_rate, 0.03);
  EXPECT_EQ(pay.raise_month, 12);
  EXPECT_EQ((*streams)[1].start_month, make_date(2024, 5, 15));  // the day is kept
  // Indexes 1 to 3 are the streams Zero, Big and Neg.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE((*streams)[i].raise_month.has_value()) << i;
}

// Both tables are rebuilt without raise_month and pay_anchor_date. The readers must put NULL in
// their place and leave the two fields empty, while the remaining columns still land in the right
// positions.
TEST_F(Readers, OlderTablesWithoutProbedColumnsLoad) {
  loosen("income_streams",
         "id INTEGER PRIMARY KEY, scenario_id INTEGER, label TEXT, amount REAL, frequency TEXT, start_month TEXT, "
         "end_month TEXT, deposit_account_id INTEGER, escalation_rate REAL, sandbox_session_id INTEGER");
  loosen("bills",
         "id INTEGER PRIMARY KEY, label TEXT, category TEXT, default_amount REAL, frequency TEXT, start_month TEXT, "
         "end_month TEXT, is_seasonal INTEGER, pay_from_account_id INTEGER, loan_is_amortized INTEGER, "
         "loan_original_principal REAL, loan_annual_rate REAL, loan_term_months INTEGER, loan_origination_date TEXT, "
         "escalation_rate REAL, is_auto_generated INTEGER, auto_source_account_id INTEGER, pay_to_account_id INTEGER, "
         "is_envelope INTEGER, is_active INTEGER, sandbox_session_id INTEGER");
  // The values are given by position and must follow the column lists above. The bill's
  // is_seasonal is stored as 2 to check that flags are not compared with 1.
  exec(R"(
    INSERT INTO income_streams VALUES (1, 1, 'Pay', 100, 'monthly', '2024-01-01', NULL, NULL, NULL, NULL);
    INSERT INTO bills VALUES (1, 'Rent', NULL, 900, 'monthly', '2024-01-01', NULL, 2, NULL, 0, NULL, NULL, NULL,
                              NULL, NULL, 0, NULL, NULL, 0, 1, NULL);
  )");
  // A full load is used so that the income and the bill reader are both tried on the reduced
  // tables.
  auto p = load();
  ASSERT_TRUE(p.has_value()) << loader_error_text(p.error());
  ASSERT_EQ(p->income_streams.size(), 1u);
  EXPECT_FALSE(p->income_streams[0].raise_month.has_value());
  EXPECT_FALSE(p->income_streams[0].pay_anchor_date.has_value());
  ASSERT_EQ(p->bills.size(), 1u);
  EXPECT_FALSE(p->bills[0].raise_month.has_value());
  EXPECT_TRUE(p->bills[0].is_seasonal);  // any non-zero flag is true
}

// Each case stores one bad value and expects the exact message of the load. The texts are compared
// in full, so a changed wording, prefix or column number in an error shows up here.
TEST_F(Readers, BadStoredTextsFailTheLoadWithTheirMessages) {
  struct Case {
    const char* name;
    std::string sql;
    std::string error;
  };
  // The dates fail in different ways: 2024-02-30 is well formed but no such day exists, 2021-13-01
  // has a month out of range, 2024-05 stops before the day, and 2024-03-01x goes on after it.
  // Errors from bills name the bill, and rows inserted without an id get 1 as the first of their
  // table. The last two cases rebuild their table without constraints so that a NULL can be stored
  // where the reader requires a value.
  const Case cases[] = {
      {"pay anchor",
       "INSERT INTO income_streams (scenario_id, label, amount, frequency, pay_anchor_date, start_month) "
       "VALUES (1, 'P', 1, 'weekly', '2024-02-30', '2024-01-01')",
       "month parse: pay_anchor_date 2024-02-30: no possible date and time matching input"},
      {"start month without a day",
       "INSERT INTO income_streams (scenario_id, label, amount, start_month) VALUES (1, 'P', 1, '2024-05')",
       "month parse: premature end of input"},
      {"loan origination",
       "INSERT INTO bills (label, default_amount, start_month, loan_origination_date) "
       "VALUES ('L', 1, '2024-01-01', '2021-13-01')",
       "month parse: bill 1 \"L\": loan_origination_date 2021-13-01: input is out of range"},
      {"bill's pay anchor",
       "INSERT INTO bills (id, label, default_amount, frequency, start_month, pay_anchor_date) "
       "VALUES (40, 'Rent', 1, 'every_2_weeks', '2024-01-01', '2024-02-30')",
       "month parse: bill 40 \"Rent\": pay_anchor_date 2024-02-30: no possible date and time matching input"},
      {"bill's end month",
       "INSERT INTO bills (label, default_amount, start_month, end_month) VALUES ('Gym', 1, '2024-01-01', '2025-02')",
       "month parse: bill 1 \"Gym\": end_month 2025-02: premature end of input"},
      {"set change without a value",
       "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value) "
       "VALUES ('bill', 7, '2024-04-01', 'set', NULL)",
       "month parse: bill 7 2024-04-01: change 'set' with value None"},
      {"planned month in words",
       "INSERT INTO one_time_expenses (label, amount, planned_month) VALUES ('x', 1, 'March 2024')",
       "month parse: input contains invalid characters"},
      {"completion month",
       "INSERT INTO event_completions (event_type, event_id, month) VALUES ('bill', 1, '2024-03-01x')",
       "month parse: trailing input"},
      {"switch month", "INSERT INTO scenario_switches (to_scenario_id, switch_month) VALUES (1, '')",
       "month parse: premature end of input"},
      {"null label",
       "DROP TABLE bills; CREATE TABLE bills (id INTEGER PRIMARY KEY, label TEXT, category TEXT, "
       "default_amount REAL, frequency TEXT, start_month TEXT, end_month TEXT, is_seasonal INTEGER, "
       "pay_from_account_id INTEGER, loan_is_amortized INTEGER, loan_original_principal REAL, loan_annual_rate REAL, "
       "loan_term_months INTEGER, loan_origination_date TEXT, escalation_rate REAL, is_auto_generated INTEGER, "
       "auto_source_account_id INTEGER, pay_to_account_id INTEGER, is_envelope INTEGER, raise_month INTEGER, "
       "pay_anchor_date TEXT, is_active INTEGER, sandbox_session_id INTEGER);"
       "INSERT INTO bills (id, default_amount, frequency, start_month, is_seasonal, loan_is_amortized, "
       "is_auto_generated, is_envelope, is_active) VALUES (1, 5, 'monthly', '2024-01-01', 0, 0, 0, 0, 1)",
       "sqlite: Invalid column type Null at index: 1, name: label"},
      {"null moved_before",
       "DROP TABLE transfers; CREATE TABLE transfers (id INTEGER PRIMARY KEY, label TEXT, from_account_id INTEGER, "
       "to_account_id INTEGER, frequency TEXT, amount_mode TEXT, amount REAL, keep_at_least REAL, "
       "start_month TEXT, end_month TEXT, stop_after_total REAL, moved_before REAL, sandbox_session_id INTEGER);"
       "INSERT INTO transfers VALUES (1, 't', 1, 2, 'monthly', 'fixed', 5, NULL, '2024-01-01', NULL, NULL, NULL, "
       "NULL)",
       "sqlite: Invalid column type Null at index: 11, name: moved_before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new plan for each case, because the first bad row ends a load and one left over from an
    // earlier case could hide the error under test. The fixture's own plan is not used here.
    auto plan = TempPlan::with_schema();
    plan->exec(c.sql);
    auto conn = open_plan_readonly(plan->path());
    ASSERT_TRUE(conn.has_value());
    auto p = load_plan_inputs(*conn, make_date(2024, 3, 1), std::nullopt);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(loader_error_text(p.error()), c.error);
  }
}

// Covers the mapping of kinds, the sort order and the refusals. The table is rebuilt without
// constraints so that kinds such as 'grow', and a 'percent' without a value, can be stored.
TEST_F(Readers, AmountChangeKindsAndOrder) {
  loosen("amount_changes",
         "id INTEGER PRIMARY KEY, item_type TEXT, item_id INTEGER, effective_month TEXT, kind TEXT, value REAL, "
         "one_month INTEGER, sandbox_session_id INTEGER");
  // The ids run against the dates, so neither insertion nor id order gives the expected list. By
  // month and then id the income rows come as 3, 4, 9, 2. The bill row shares item id 1 and must
  // stay out through its type.
  exec(R"(
    INSERT INTO amount_changes VALUES (9, 'income', 1, '2024-06-01', 'percent', 5, 0, NULL);
    INSERT INTO amount_changes VALUES (4, 'income', 1, '2024-06-01', 'set', 100, 1, NULL);
    INSERT INTO amount_changes VALUES (2, 'income', 1, '2025-01-01', 'ends', 3, 0, NULL);
    INSERT INTO amount_changes VALUES (3, 'income', 1, '2024-02-01', 'resume', NULL, 0, NULL);
    INSERT INTO amount_changes VALUES (5, 'bill', 1, '2024-02-01', 'set', 1, 0, NULL);
  )");
  auto changes = read_amount_changes(ro(), "income", std::nullopt);
  ASSERT_TRUE(changes.has_value());
  ASSERT_EQ(changes->size(), 1u);
  const auto& list = changes->at(1);
  ASSERT_EQ(list.size(), 4u);
  using K = engine::AmountChangeKind;
  EXPECT_EQ(list[0].kind, K::Resume);
  EXPECT_EQ(list[1].kind, K::Set);  // same month: id 4 before id 9
  EXPECT_TRUE(list[1].one_month);
  EXPECT_EQ(list[1].value, 100.0);
  EXPECT_EQ(list[2].kind, K::Percent);
  EXPECT_EQ(list[3].kind, K::Ends);
  EXPECT_FALSE(list[3].value.has_value());  // a stored value on "ends" is not kept

  // One refused change: its kind, its value written as an SQL literal, and the message it should
  // cause.
  struct Bad {
    std::string kind;
    std::string value;
    std::string error;
  };
  // The first case differs from a valid kind by its capital alone. Its 100 appears as Some(100.0),
  // since the message shows whole numbers with a fractional part.
  const Bad bad[] = {
      {"Set", "100", "month parse: income 2 2024-04-01: change 'Set' with value Some(100.0)"},
      {"percent", "NULL", "month parse: income 2 2024-04-01: change 'percent' with value None"},
      {"grow", "2.5", "month parse: income 2 2024-04-01: change 'grow' with value Some(2.5)"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.kind);
    // The previous bad row is deleted first. It has the same primary key, and if it stayed it
    // would go on failing the read with its own message.
    exec(
        "DELETE FROM amount_changes WHERE id = 100; INSERT INTO amount_changes VALUES (100, 'income', 2, "
        "'2024-04-01', '" +
        b.kind + "', " + b.value + ", 0, NULL)");
    auto r = read_amount_changes(ro(), "income", std::nullopt);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(loader_error_text(r.error()), b.error);
  }
}

// Dropping the shared table sends the reader to the older ones. The bill's June row stores the
// amount 0 with the terminator flag, and must come back as a resume, not as a bill set to 0.
TEST_F(Readers, LegacyChangeTablesStandInForTheSharedOne) {
  exec(R"(
    DROP TABLE amount_changes;
    INSERT INTO income_adjustments (income_stream_id, effective_month, new_amount) VALUES (3, '2024-05-01', 2000);
    INSERT INTO bill_amount_schedule (bill_id, effective_month, amount, is_terminator) VALUES
      (7, '2024-02-01', 80, 0), (7, '2024-06-01', 0, 1);
  )");
  // Income comes from its own table, where every row is a set; the rows of the bill schedule play
  // no part in this call.
  auto income = read_amount_changes(ro(), "income", std::nullopt);
  ASSERT_TRUE(income.has_value()) << loader_error_text(income.error());
  ASSERT_EQ(income->at(3).size(), 1u);
  EXPECT_EQ(income->at(3)[0].kind, engine::AmountChangeKind::Set);
  EXPECT_EQ(income->at(3)[0].value, 2000.0);

  auto bills = read_amount_changes(ro(), "bill", std::nullopt);
  ASSERT_TRUE(bills.has_value()) << loader_error_text(bills.error());
  ASSERT_EQ(bills->at(7).size(), 2u);
  EXPECT_EQ(bills->at(7)[0].kind, engine::AmountChangeKind::Set);
  EXPECT_EQ(bills->at(7)[0].value, 80.0);
  EXPECT_EQ(bills->at(7)[1].kind, engine::AmountChangeKind::Resume);
}

TEST_F(Readers, LegacyChangesOfOneMonthComeInIdOrder) {
  // Indexes that hand out ties newest first: the month order alone would put
  // the sandbox's change before the live one it stands in for, and the live
  // one would win.
  exec(R"(
    DROP TABLE amount_changes;
    INSERT INTO sandbox_sessions (id, label) VALUES (5, 's');
    CREATE INDEX adjustments_newest_first ON income_adjustments (income_stream_id, effective_month, id DESC);
    CREATE INDEX schedule_newest_first ON bill_amount_schedule (bill_id, effective_month, id DESC);
    INSERT INTO income_adjustments (id, income_stream_id, effective_month, new_amount, sandbox_session_id) VALUES
      (1, 3, '2024-05-01', 2000, NULL), (2, 3, '2024-05-01', 2500, 5);
    INSERT INTO bill_amount_schedule (id, bill_id, effective_month, amount, is_terminator, sandbox_session_id) VALUES
      (1, 7, '2024-02-01', 80, 0, NULL), (2, 7, '2024-02-01', 90, 0, 5);
  )");
  struct Case {
    const char* item_type;
    engine::Id item;
    std::vector<std::optional<double>> values;
  };
  // In both tables row 1 is live and row 2 is the session's, so id order puts the live amount
  // first: 2000 before 2500, and 80 before 90.
  const Case cases[] = {{"income", 3, {2000.0, 2500.0}}, {"bill", 7, {80.0, 90.0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item_type);
    // Session 5 has to be named here, as without it the live rows alone would be read and there
    // would be no tie to order.
    auto changes = read_amount_changes(ro(), c.item_type, engine::Id{5});
    ASSERT_TRUE(changes.has_value()) << loader_error_text(changes.error());
    std::vector<std::optional<double>> values;
    for (const auto& change : changes->at(c.item)) values.push_back(change.value);
    EXPECT_EQ(values, c.values);
  }
}

// The schedule is rebuilt without is_terminator, so the reader cannot ask for that column and
// judges by the amount alone: 80 is a set, and the NULL of March is a resume.
TEST_F(Readers, LegacyBillScheduleWithoutTerminatorColumn) {
  exec(R"(
    DROP TABLE amount_changes;
    DROP TABLE bill_amount_schedule;
    CREATE TABLE bill_amount_schedule (id INTEGER PRIMARY KEY, bill_id INTEGER, effective_month TEXT, amount REAL,
                                       sandbox_session_id INTEGER);
    INSERT INTO bill_amount_schedule VALUES (1, 7, '2024-02-01', 80, NULL), (2, 7, '2024-03-01', NULL, NULL);
  )");
  auto bills = read_amount_changes(ro(), "bill", std::nullopt);
  ASSERT_TRUE(bills.has_value()) << loader_error_text(bills.error());
  ASSERT_EQ(bills->at(7).size(), 2u);
  EXPECT_EQ(bills->at(7)[1].kind, engine::AmountChangeKind::Resume);
}

TEST_F(Readers, ScenarioSwitchesOfOneMonthComeInIdOrder) {
  // An index that hands out ties newest first: the month order alone would
  // let the older switch win.
  exec(R"(
    CREATE INDEX switches_newest_first ON scenario_switches (switch_month, id DESC);
    INSERT INTO scenarios (id, name) VALUES (2, 'Two'), (3, 'Three');
    INSERT INTO scenario_switches (id, from_scenario_id, to_scenario_id, switch_month) VALUES
      (8, NULL, 3, '2025-01-01'), (4, 1, 2, '2025-01-01'), (2, NULL, 2, '2024-06-01');
  )");
  auto switches = read_scenario_switches(ro(), std::nullopt);
  ASSERT_TRUE(switches.has_value());
  ASSERT_EQ(switches->size(), 3u);
  EXPECT_EQ((*switches)[0].switch_month, make_date(2024, 6, 1));
  EXPECT_FALSE((*switches)[0].from_scenario_id.has_value());
  EXPECT_EQ((*switches)[1].to_scenario_id, 2);
  EXPECT_EQ((*switches)[1].from_scenario_id, 1);
  EXPECT_EQ((*switches)[2].to_scenario_id, 3);  // the newer switch of the month last, so it wins
}

// Bill 2 is inactive and bill 4 belongs to a session, so the live read returns 1 and 3. Flags are
// stored as 2 to show that any non-zero number counts as set.
TEST_F(Readers, BillsFlagsAndOverrides) {
  exec(R"(
    INSERT INTO sandbox_sessions (id, label) VALUES (5, 's');
    INSERT INTO bills (id, label, default_amount, frequency, pay_anchor_date, start_month, is_seasonal,
                       loan_is_amortized, is_auto_generated, is_envelope, raise_month, is_active, escalation_rate,
                       pay_to_account_id, category)
      VALUES (1, 'Gas', 120, 'monthly', NULL, '2024-01-01', 2, 0, 2, 0, 13, 1, 0.02, NULL, 'Utilities'),
             (2, 'Old', 10, 'monthly', NULL, '2024-01-01', 0, 2, 0, 2, 12, 0, NULL, NULL, NULL),
             (3, 'Kids', 50, 'every_2_weeks', '2024-01-05', '2024-01-01', 0, 2, 0, 2, 12, 1, NULL, NULL, NULL);
    INSERT INTO bills (id, label, default_amount, start_month, sandbox_session_id) VALUES (4, 'Try', 1, '2024-01-01', 5);
    INSERT INTO monthly_overrides (bill_id, month_number, amount) VALUES (1, 12, 180), (1, 1, 150), (2, 3, 7),
                                                                         (4, 6, 2);
  )");
  auto bills = read_bills(ro(), std::nullopt);
  ASSERT_TRUE(bills.has_value());
  ASSERT_EQ(bills->size(), 2u);
  const auto& gas = (*bills)[0];
  EXPECT_TRUE(gas.is_seasonal);
  EXPECT_FALSE(gas.loan_is_amortized);
  EXPECT_TRUE(gas.is_auto_generated);
  EXPECT_FALSE(gas.is_envelope);
  // Stored as 13, which is no month, and so read as no raise month; the bill itself is still
  // loaded.
  EXPECT_FALSE(gas.raise_month.has_value());
  EXPECT_EQ(gas.category, "Utilities");
  EXPECT_EQ(gas.escalation_rate, 0.02);
  const auto& kids = (*bills)[1];
  EXPECT_EQ(kids.id, 3);
  EXPECT_TRUE(kids.loan_is_amortized);
  EXPECT_TRUE(kids.is_envelope);
  EXPECT_EQ(kids.raise_month, 12);
  EXPECT_EQ(kids.pay_anchor_date, make_date(2024, 1, 5));

  // Overrides of inactive and sandbox bills are read too.
  auto overrides = read_monthly_overrides(ro());
  ASSERT_TRUE(overrides.has_value());
  // Counts bills and not rows: the four overrides belong to bills 1, 2 and 4, and bill 1 holds two
  // of them under different month numbers.
  EXPECT_EQ(overrides->size(), 3u);
  EXPECT_EQ(overrides->at(1).at(12), 180.0);
  EXPECT_EQ(overrides->at(2).at(3), 7.0);
  EXPECT_EQ(overrides->at(4).at(6), 2.0);
}

// The table is rebuilt so that occurrences of 7 and -1 and the misspelt type 'Bill' can be stored.
// The rows with amounts serve the transfer sums at the end.
TEST_F(Readers, CompletionsClampOccurrencesAndKeepTheDay) {
  loosen("event_completions",
         "id INTEGER PRIMARY KEY, event_type TEXT, event_id INTEGER, month TEXT, occurrence INTEGER, amount REAL");
  exec(R"(
    INSERT INTO event_completions VALUES (1, 'bill', 1, '2024-03-01', 7, NULL);
    INSERT INTO event_completions VALUES (2, 'income', 2, '2024-03-15', -1, NULL);
    INSERT INTO event_completions VALUES (3, 'transfer', 3, '2024-03-01', 0, 40);
    INSERT INTO event_completions VALUES (4, 'transfer', 3, '2024-04-01', 0, 60.5);
    INSERT INTO event_completions VALUES (5, 'transfer', 4, '2024-04-01', 0, NULL);
    INSERT INTO event_completions VALUES (6, 'Bill', 1, '2024-03-01', 0, NULL);
  )");
  auto completions = read_completions(ro());
  ASSERT_TRUE(completions.has_value());
  // A type no lookup asks for is left out.
  EXPECT_EQ(completions->size(), 5u);
  // The stored 7 is found under 5, the upper limit, and the stored -1 below it under 0. The second
  // key also needs the 15th, since the day of the month is part of the match.
  EXPECT_TRUE(completions->contains({engine::EventType::Bill, 1, make_date(2024, 3, 1), 5}));
  EXPECT_TRUE(completions->contains({engine::EventType::Income, 2, make_date(2024, 3, 15), 0}));
  // An occurrence above the limit is lowered to 5 and does not turn into 0.
  EXPECT_FALSE(completions->contains({engine::EventType::Bill, 1, make_date(2024, 3, 1), 0}));
  auto rows = read_completion_rows(ro());
  ASSERT_TRUE(rows.has_value());
  // This reader also leaves out the row typed 'Bill', which makes five of six.
  EXPECT_EQ(rows->size(), 5u);

  auto sums = read_transfer_completion_sums(ro());
  ASSERT_TRUE(sums.has_value());
  // Transfer 3 gets 40 + 60.5 over two months. Transfer 4 was completed without an amount and so
  // has no entry.
  EXPECT_EQ(*sums, (std::map<engine::Id, double>{{3, 100.5}}));
}

// Without the column both completion readers must supply 0 themselves, so a lookup with occurrence
// 0 finds the row.
TEST_F(Readers, CompletionsWithoutOccurrenceColumnCountAsWholeMonth) {
  loosen("event_completions", "id INTEGER PRIMARY KEY, event_type TEXT, event_id INTEGER, month TEXT, amount REAL");
  exec("INSERT INTO event_completions VALUES (1, 'bill', 1, '2024-03-01', NULL)");
  auto completions = read_completions(ro());
  ASSERT_TRUE(completions.has_value());
  EXPECT_TRUE(completions->contains({engine::EventType::Bill, 1, make_date(2024, 3, 1), 0}));
  auto rows = read_completion_rows(ro());
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->at({engine::EventType::Bill, 1, make_date(2024, 3, 1), 0}), 1);
}

TEST_F(Readers, TransfersWithTheirChanges) {
  // Transfer 3 and change 14 belong to session 6. Change 13 is live but belongs to transfer 3, so
  // a read for session 5 selects the change without having its transfer.
  exec(R"(
    INSERT INTO sandbox_sessions (id, label) VALUES (5, 's'), (6, 't');
    INSERT INTO accounts (id, name) VALUES (1, 'A'), (2, 'B');
    INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, keep_at_least,
                           start_month, end_month, stop_after_total, moved_before) VALUES
      (1, 'once', 1, 2, 'once', 'fixed', 500, NULL, '2024-03-01', '2024-03-01', NULL, 0),
      (2, 'sweep', 1, 2, 'monthly', 'above', NULL, 1000, '2024-01-01', NULL, 3000, 400);
    INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month,
                           sandbox_session_id) VALUES (3, 'six', 1, 2, 'monthly', 'fixed', 5, '2024-01-01', 6);
    INSERT INTO transfer_changes (id, transfer_id, effective_month, kind, value, one_month, sandbox_session_id) VALUES
      (10, 2, '2024-06-01', 'keep', 800, 0, 5),
      (11, 2, '2024-06-01', 'keep', 900, 0, NULL),
      (12, 2, '2024-02-01', 'pause', NULL, 1, NULL),
      (13, 3, '2024-02-01', 'amount', 7, 0, NULL),
      (14, 2, '2024-06-01', 'ends', NULL, 0, 6);
  )");
  // Session 5 has a change but no transfer of its own, so the two live transfers are returned.
  auto transfers = read_transfers(ro(), engine::Id{5});
  ASSERT_TRUE(transfers.has_value()) << loader_error_text(transfers.error());
  ASSERT_EQ(transfers->size(), 2u);
  const auto& once = (*transfers)[0];
  EXPECT_TRUE(once.is_once);
  EXPECT_FALSE(once.is_above);
  EXPECT_EQ(once.amount, 500.0);
  EXPECT_TRUE(once.changes.empty());
  const auto& sweep = (*transfers)[1];
  EXPECT_FALSE(sweep.is_once);
  EXPECT_TRUE(sweep.is_above);
  EXPECT_EQ(sweep.keep_at_least, 1000.0);
  EXPECT_EQ(sweep.stop_after_total, 3000.0);
  EXPECT_EQ(sweep.moved_before, 400.0);
  // Changes 12, 11 and 10 in that order: February comes first, and in June the live 11 precedes
  // the session's 10 although its id is higher. That lets the session's 800 win over the live 900.
  ASSERT_EQ(sweep.changes.size(), 3u);
  EXPECT_EQ(sweep.changes[0].id, 12);
  EXPECT_EQ(sweep.changes[0].kind, engine::TransferChangeKind::Pause);
  EXPECT_TRUE(sweep.changes[0].one_month);
  EXPECT_EQ(sweep.changes[1].id, 11);  // live before sandbox in the same month
  EXPECT_FALSE(sweep.changes[1].in_sandbox);
  EXPECT_EQ(sweep.changes[2].id, 10);
  EXPECT_TRUE(sweep.changes[2].in_sandbox);
  EXPECT_EQ(sweep.changes[2].value, 800.0);
  EXPECT_FALSE(once.in_sandbox);
  EXPECT_FALSE(sweep.in_sandbox);
  // A session's own transfer is marked as the session's.
  auto of_six = read_transfers(ro(), engine::Id{6});
  ASSERT_TRUE(of_six.has_value()) << loader_error_text(of_six.error());
  // The two live transfers and the session's own, which comes last here because the order is by
  // id.
  ASSERT_EQ(of_six->size(), 3u);
  EXPECT_EQ((*of_six)[2].id, 3);
  EXPECT_TRUE((*of_six)[2].in_sandbox);
}

// The change table is rebuilt to let the unknown kind in. The row is bad twice, in its kind and in
// its month, so the message shows which check runs first.
TEST_F(Readers, UnknownTransferChangeKindFails) {
  exec(R"(
    INSERT INTO accounts (id, name) VALUES (1, 'A'), (2, 'B');
    INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month)
      VALUES (1, 't', 1, 2, 'monthly', 'fixed', 5, '2024-01-01');
    DROP TABLE transfer_changes;
    CREATE TABLE transfer_changes (id INTEGER PRIMARY KEY, transfer_id INTEGER, effective_month TEXT, kind TEXT,
                                   value REAL, one_month INTEGER, sandbox_session_id INTEGER);
    INSERT INTO transfer_changes VALUES (1, 1, 'bad month', 'Amount', 5, 0, NULL);
  )");
  // The kind is judged before the month.
  EXPECT_EQ(load_error(), "month parse: unknown transfer change kind Amount");
}

// Walks the default account through its states: a settings row without one, two competing rows,
// and no row at all. The spending sums are checked in between on entries of different days and
// months.
TEST_F(Readers, DefaultAccountAndSpendingSums) {
  exec(R"(
    INSERT INTO accounts (id, name) VALUES (1, 'A'), (2, 'B');
    INSERT INTO bills (id, label, default_amount, start_month, is_envelope) VALUES (1, 'Food', 300, '2024-01-01', 1),
                                                                                  (2, 'Fun', 50, '2024-01-01', 1);
    INSERT INTO spending_entries (bill_id, month, amount) VALUES (1, '2024-03-01', 120), (1, '2024-03-01', 30),
      (1, '2024-03-15', 99), (2, '2024-04-01', 5);
  )");
  // The schema already brings a settings row, and its default account is empty.
  auto none = read_default_account_id(ro());
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());

  // The added row has the higher id and points at account 1, so taking the wrong row would give 1
  // instead of 2.
  exec(
      "UPDATE user_settings SET default_account_id = 2; INSERT INTO user_settings (id, projection_end_year, "
      "default_account_id) VALUES (7, 2070, 1)");
  auto two = read_default_account_id(ro());
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, 2);

  // The 20th is passed on purpose, as the reader looks up the first of that month. For Food that
  // gives 120 + 30 = 150, leaving out the 99 stored on the 15th; Fun has an April entry alone and
  // is absent.
  auto march = read_spending_sums(ro(), make_date(2024, 3, 20));
  ASSERT_TRUE(march.has_value());
  EXPECT_EQ(*march, (std::map<engine::Id, double>{{1, 150.0}}));

  // With no settings row the read still succeeds and returns no account.
  exec("DELETE FROM user_settings");
  auto empty = read_default_account_id(ro());
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->has_value());
}

// The transfer belongs to session 6 while its change is live. A live read therefore gets the
// change without the transfer, and must neither fail nor invent a transfer for it.
TEST_F(Readers, ChangesOfAnUnreadTransferAreDropped) {
  exec(R"(
    INSERT INTO sandbox_sessions (id, label) VALUES (6, 't');
    INSERT INTO accounts (id, name) VALUES (1, 'A'), (2, 'B');
    INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month,
                           sandbox_session_id) VALUES (3, 'six', 1, 2, 'monthly', 'fixed', 5, '2024-01-01', 6);
    INSERT INTO transfer_changes (transfer_id, effective_month, kind, value) VALUES (3, '2024-02-01', 'amount', 7);
  )");
  auto transfers = read_transfers(ro(), std::nullopt);
  ASSERT_TRUE(transfers.has_value());
  EXPECT_TRUE(transfers->empty());
}

}  // namespace
}  // namespace loader

namespace loader {
namespace {

// A file as an early version of the program wrote it (before the shared
// amount-changes table, the occurrence of completions, raise months and pay
// anchors): the readers with a fallback read it as the newer shape.
TEST(LegacyFile, ReadersWithFallbacksReadAnEarlyFile) {
  // The macro with the source directory has to be defined when this is compiled. The check that
  // follows stops the test with the path in its message if the database is not there.
  const std::string source = std::string(MERIVANE_SOURCE_DIR) + "/db-writer/legacy/plan_v0.db";
  ASSERT_TRUE(std::filesystem::exists(source)) << source;
  TempPlan plan;
  // The test works on a copy, so the stored database stays as it is. Overwriting is allowed
  // because the temporary path may already hold a file.
  std::filesystem::copy_file(source, plan.path(), std::filesystem::copy_options::overwrite_existing);
  auto opened = sqlite::Connection::open(plan.path(), sqlite::OpenMode::ReadOnly);
  ASSERT_TRUE(opened.has_value());
  auto& conn = *opened;
  // The expected numbers are counted in the database itself, so the test does not depend on how
  // many rows it holds. A failed query is reported and counts as 0.
  auto count = [&](const char* sql) {
    auto n = conn.query_int(sql);
    EXPECT_TRUE(n.has_value());
    return n ? static_cast<std::size_t>(*n) : 0u;
  };
  // Adds up the lists of all items, because the readers group by item while the SQL counts rows.
  auto total = [](const auto& by_item) {
    std::size_t n = 0;
    for (const auto& [id, list] : by_item) n += list.size();
    return n;
  };

  auto income = read_amount_changes(conn, "income", std::nullopt);
  ASSERT_TRUE(income.has_value()) << loader_error_text(income.error());
  // Equal totals show that no live adjustment was lost or doubled on the way through the older
  // table.
  EXPECT_EQ(total(*income), count("SELECT COUNT(*) FROM income_adjustments WHERE sandbox_session_id IS NULL"));
  for (const auto& [id, list] : *income) {
    for (const auto& c : list) EXPECT_EQ(c.kind, engine::AmountChangeKind::Set);
  }

  // Bills may come back as set or resume, so the number of changes is compared and not their kind.
  auto bills = read_amount_changes(conn, "bill", std::nullopt);
  ASSERT_TRUE(bills.has_value()) << loader_error_text(bills.error());
  EXPECT_EQ(total(*bills), count("SELECT COUNT(*) FROM bill_amount_schedule WHERE sandbox_session_id IS NULL"));

  // The early file names a stream's schedule by its old name ("biweekly",
  // paid twice a month), which only the upgrade renames: the reader refuses
  // it rather than run it as some other schedule.
  auto streams = read_income_streams(conn, std::nullopt);
  ASSERT_FALSE(streams.has_value());
  EXPECT_EQ(streams.error().kind, LoaderError::Kind::UnknownFrequency);
  EXPECT_NE(streams.error().message.find(R"("biweekly")"), std::string::npos) << streams.error().message;

  auto completions = read_completions(conn);
  ASSERT_TRUE(completions.has_value()) << loader_error_text(completions.error());
  // The early table has no occurrence, so each key gets 0 and rows that agree in type, event and
  // month fall together in the set. The count is therefore taken over distinct triples and not
  // over rows.
  EXPECT_EQ(completions->size(), count("SELECT COUNT(*) FROM (SELECT DISTINCT event_type, event_id, month FROM "
                                       "event_completions)"));
  for (const auto& k : *completions) EXPECT_EQ(k.occurrence, 0);
}

}  // namespace
}  // namespace loader
