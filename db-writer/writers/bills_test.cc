/*
 * Runs the bill writers against a test database and checks both what they answer and what the
 * tables hold afterwards. The tests share four fixed accounts and a small valid bill, change the
 * fields under test and call a writer on the fixture's connection. Refusals are compared by their
 * full text, so the wording, and in places the order in which the rules fire, is pinned too. The
 * larger refusal tests also compare the rows before and after, to show that a refused write left
 * nothing behind. SQL run directly sets up what the bill writers do not write themselves, such as
 * completion marks and unreadable values.
 */
#include "db-writer/writers/bills.h"

#include <gtest/gtest.h>

#include "db-writer/writers/writer_fixture.h"

namespace bills {
namespace {

using nlohmann::json;
using Rows = std::vector<std::string>;

// The accounts get fixed ids because the tests name them by number: 1 pays, 2 is an own account
// that a bill may not pay into, 3 and 4 are the card and the credit line that it may pay. No
// account has id 99, which the tests use for a missing one.
class BillWriter : public db::testing::WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    exec(R"sql(
      INSERT INTO accounts (id, name, type) VALUES
        (1, 'Checking', 'checking'), (2, 'Savings', 'savings'), (3, 'Visa', 'credit_card'), (4, 'HELOC', 'line_of_credit');
    )sql");
  }

  // A bill that `create_bill` accepts as it stands when monthly, so that a refusal in a test comes
  // from the one thing the test changed. With "every_2_weeks" the test must also set
  // `pay_anchor_date`, or the schedule check refuses the bill.
  NewBill bill(std::string frequency = "monthly") {
    NewBill b;
    b.label = "Power";
    b.default_amount = 100;
    b.frequency = std::move(frequency);
    b.start_month = "2026-03";
    b.pay_from_account_id = 1;
    return b;
  }

  // Turns a success into "<ok>", so that a writer that wrongly accepts something shows up as a
  // text mismatch and the error of a successful result is never read. It is a template because
  // some writers answer a record and others nothing.
  template <typename T>
  std::string error_of(const db::WriteResult<T>& r) {
    return r ? "<ok>" : r.error().text();
  }
};

// Pins the stored forms as well as the values: months gain a day ("2027-02" becomes "2027-02-01"),
// the blanks around the anchor date go, and a raise month not given is taken from the start month,
// 3 for "2026-03".
TEST_F(BillWriter, CreateAnswersTheWholeRecord) {
  NewBill b = bill("every_2_weeks");
  b.pay_anchor_date = " 2026-01-09 ";
  b.end_month = "2027-02";
  b.escalation_rate = 0.03;
  b.notes = "meter 7";
  auto r = create_bill(conn_, b);
  ASSERT_TRUE(r) << r.error().text();
  // The 26 fields listed below plus the two timestamps, which are erased before the comparison
  // because they depend on the clock. A column added to the record must be added in both places.
  EXPECT_EQ(r->size(), 28u);
  json want = json::parse(R"({
    "id": 1, "label": "Power", "category": null, "default_amount": 100.0, "frequency": "every_2_weeks",
    "start_month": "2026-03-01", "end_month": "2027-02-01", "is_seasonal": 0, "pay_from_account_id": 1,
    "pay_to_account_id": null, "is_active": 1, "sort_order": 0, "loan_is_amortized": 0,
    "loan_original_principal": null, "loan_annual_rate": null, "loan_term_months": null,
    "loan_origination_date": null, "is_locked": 0, "is_auto_generated": 0, "auto_source_account_id": null,
    "is_user_edited": 0, "escalation_rate": 0.03, "is_envelope": 0, "notes": "meter 7",
    "raise_month": 3, "pay_anchor_date": "2026-01-09"})");
  json got = *r;
  got.erase("created_at");
  got.erase("updated_at");
  EXPECT_EQ(got, want);

  // A monthly bill has no use for an anchor date: the one given is accepted but stored as NULL. A
  // raise month that is given wins over the start month's, so 11 stays 11.
  NewBill monthly = bill();
  monthly.pay_anchor_date = "2026-01-09";
  monthly.raise_month = 11;
  auto m = create_bill(conn_, monthly);
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ((*m)["pay_anchor_date"], nullptr);
  EXPECT_EQ((*m)["raise_month"], 11);
}

TEST_F(BillWriter, CreateRefusesInRuleOrderAndWritesNothing) {
  // Applies one change to a fresh valid bill, tries to create it and keeps the outcome as text.
  auto with = [&](auto change) {
    NewBill b = bill();
    change(b);
    return error_of(create_bill(conn_, b));
  };
  struct Case {
    std::string got;
    std::string want;
  };
  // The create calls run while this array is being built, in the order written; the loop further
  // down merely compares the texts. The row count after the loop therefore covers the whole list
  // of attempts.
  const Case cases[] = {
      {with([](NewBill& b) { b.default_amount = -0.01; }), "invalid: amount must be non-negative"},
      {with([](NewBill& b) { b.raise_month = 13; }), "invalid: raise_month must be 1-12, got 13"},
      {with([](NewBill& b) { b.start_month = "March"; }), "invalid: bad start_month: March"},
      {with([](NewBill& b) { b.end_month = "2026-13"; }), "invalid: bad end_month: 2026-13"},
      {with([](NewBill& b) { b.frequency = "weekly"; }),
       R"(invalid: frequency must be one of ["every_2_weeks", "monthly", "every_2_months", "quarterly", )"
       R"("semiannual", "annual"])"},
      {with([](NewBill& b) {
         b.frequency = "every_2_weeks";
         // A blank anchor counts as a bad date here, with the same message as a day that does not
         // exist, such as 30 February below.
         b.pay_anchor_date = "  ";
       }),
       "invalid: pay_anchor_date must be a date (YYYY-MM-DD)"},
      {with([](NewBill& b) {
         b.frequency = "every_2_weeks";
         b.pay_anchor_date = "2026-02-30";
       }),
       "invalid: pay_anchor_date must be a date (YYYY-MM-DD)"},
      {with([](NewBill& b) {
         b.frequency = "every_2_weeks";
         // The anchor has to be a good one: frequency and anchor are checked first, so a bad date
         // would hide the envelope refusal this case is after.
         b.pay_anchor_date = "2026-01-09";
         b.is_envelope = 1;
       }),
       "invalid: A spending envelope is a monthly budget. It can't be set to every 2 weeks."},
      // the envelope rule comes before the account rules
      {with([](NewBill& b) {
         b.frequency = "every_2_weeks";
         b.pay_anchor_date = "2026-01-09";
         b.is_envelope = 1;
         // Breaks two rules at once, envelope and own account, to show which of them answers.
         b.pay_to_account_id = 2;
       }),
       "invalid: A spending envelope is a monthly budget. It can't be set to every 2 weeks."},
      {with([](NewBill& b) { b.pay_to_account_id = 2; }),
       "invalid: To move money between your own accounts, use the Transfers page."},
      {with([](NewBill& b) {
         b.frequency = "every_2_weeks";
         b.pay_anchor_date = "2026-01-09";
         // Account 4 is the credit line. The valid anchor again lets the check get as far as the
         // account rule.
         b.pay_to_account_id = 4;
       }),
       "invalid: A card or credit-line payment is planned once a month, from the balance. It can't be set to every 2 "
       "weeks."},
      {with([](NewBill& b) { b.pay_to_account_id = 99; }), "invalid: account 99 not found"},
      {with([](NewBill& b) { b.pay_from_account_id = 99; }), "invalid: account 99 not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bills"), 0);
  // Autocommit is on only outside a transaction, so this shows that no refusal left one open,
  // which would have swallowed the writes that follow.
  EXPECT_TRUE(conn_.autocommit());

  // The accepted neighbours of the refused cases: a monthly card payment, here with amount 0, the
  // lowest allowed, and a monthly envelope. Without them a rule that refused too much would still
  // pass.
  NewBill card = bill();
  card.pay_to_account_id = 3;
  card.default_amount = 0;
  EXPECT_TRUE(create_bill(conn_, card));
  NewBill envelope = bill();
  envelope.is_envelope = 1;
  EXPECT_TRUE(create_bill(conn_, envelope));
}

// Takes one bill through the three states of a patch field in turn: absent keeps the column, an
// empty optional clears it, a value replaces it. The steps build on each other, so the order
// matters.
TEST_F(BillWriter, UpdateKeepsClearsAndSetsFields) {
  NewBill b = bill();
  b.end_month = "2027-01";
  b.escalation_rate = 0.02;
  b.category = "Home";
  b.notes = "n";
  ASSERT_TRUE(create_bill(conn_, b));
  // Backdated so that a fresh stamp differs from the old one however quickly the test runs.
  exec("UPDATE bills SET updated_at = '2000-01-01'");

  BillPatch keep;
  keep.label = "Electricity";
  auto kept = update_bill(conn_, 1, keep, today_);
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_EQ((*kept)["label"], "Electricity");
  EXPECT_EQ((*kept)["end_month"], "2027-01-01");
  EXPECT_EQ((*kept)["escalation_rate"], 0.02);
  EXPECT_EQ((*kept)["raise_month"], 3);
  EXPECT_EQ((*kept)["category"], "Home");
  EXPECT_NE((*kept)["updated_at"], "2000-01-01");

  BillPatch clear;
  // Assigning an empty optional marks the field as sent with no value, which is different from
  // leaving it untouched; the untouched `notes` must still read "n" afterwards.
  clear.end_month = std::optional<std::string>{};
  clear.escalation_rate = std::optional<double>{};
  clear.raise_month = std::optional<std::int64_t>{};
  auto cleared = update_bill(conn_, 1, clear, today_);
  ASSERT_TRUE(cleared) << cleared.error().text();
  EXPECT_EQ((*cleared)["end_month"], nullptr);
  EXPECT_EQ((*cleared)["escalation_rate"], nullptr);
  // A cleared raise month is the start month's (March), as on a create.
  EXPECT_EQ((*cleared)["raise_month"], 3);
  EXPECT_EQ((*cleared)["notes"], "n");

  BillPatch set;
  set.end_month = std::optional<std::string>{"2028-05"};
  set.raise_month = std::optional<std::int64_t>{7};
  // Zero is a value like any other and must not be taken for an absent field: the stored 100
  // becomes 0.
  set.default_amount = 0;
  auto updated = update_bill(conn_, 1, set, today_);
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_EQ((*updated)["end_month"], "2028-05-01");
  EXPECT_EQ((*updated)["raise_month"], 7);
  EXPECT_EQ((*updated)["default_amount"], 0.0);
}

// Compares the whole row before and after a series of refused updates, so a column changed ahead
// of a later refusal would be noticed.
TEST_F(BillWriter, UpdateRefusalsLeaveTheRowAlone) {
  ASSERT_TRUE(create_bill(conn_, bill()));
  const Rows before = rows("SELECT * FROM bills");
  auto patch = [](auto change) {
    BillPatch p;
    change(p);
    return p;
  };
  struct Case {
    std::int64_t id;
    BillPatch patch;
    std::string want;
  };
  // The first case has an empty patch: a missing bill is refused even when there is nothing to
  // change. The switch to "every_2_weeks" fails because the stored bill is monthly and has no
  // anchor to fall back on; its wording differs from the one for an anchor that is given but bad.
  const Case cases[] = {
      {42, BillPatch{}, "invalid: bill 42 not found"},
      {1, patch([](BillPatch& p) { p.default_amount = -1; }), "invalid: amount must be non-negative"},
      {1, patch([](BillPatch& p) { p.raise_month = std::optional<std::int64_t>{0}; }),
       "invalid: raise_month must be 1-12, got 0"},
      {1, patch([](BillPatch& p) { p.frequency = "every_2_weeks"; }),
       "invalid: Pick the next payment date: Merivane uses it to find all the other payment dates."},
      {1, patch([](BillPatch& p) {
         p.pay_to_account_id = 2;
         // A harmless change sent along with the refused one. If the writer applied fields one by
         // one, the label "x" would show up in the final comparison.
         p.label = "x";
       }),
       "invalid: To move money between your own accounts, use the Transfers page."},
      {1, patch([](BillPatch& p) { p.pay_to_account_id = 99; }), "invalid: account 99 not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(update_bill(conn_, c.id, c.patch, today_)), c.want);
  EXPECT_EQ(rows("SELECT * FROM bills"), before);
}

// Every plan load reads the loan's start date; a text it refuses would make
// the whole plan unviewable, so neither writer stores one. The date is read as
// every day is (db::parse_day) and stored whole.
TEST_F(BillWriter, LoanStartDateMustBeADateThePlanCanRead) {
  NewBill loan = bill();
  loan.loan_is_amortized = 1;
  // Outer blanks and single-digit month and day are accepted, but the stored text is the full
  // form, 2025-03-04.
  loan.loan_origination_date = " 2025-3-4 ";
  auto made = create_bill(conn_, loan);
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ((*made)["loan_origination_date"], "2025-03-04");
  const Rows before = rows("SELECT * FROM bills");

  // A day that does not exist, empty, blank, a month 13, a date with a time attached, and a word.
  // The same text goes through create and update, and both must give the same refusal.
  for (const char* text : {"2025-02-30", "", "  ", "2025-13-01", "2025-02-28T10:00", "soon"}) {
    const std::string want = "invalid: loan_origination_date must be a date (YYYY-MM-DD)";
    NewBill b = loan;
    b.loan_origination_date = text;
    EXPECT_EQ(error_of(create_bill(conn_, b)), want) << "create with " << text;
    BillPatch p;
    p.loan_origination_date = text;
    EXPECT_EQ(error_of(update_bill(conn_, 1, p, today_)), want) << "update with " << text;
  }
  // Still the one row from the start: the failed creates added none and the failed updates changed
  // none.
  EXPECT_EQ(rows("SELECT * FROM bills"), before);
  EXPECT_TRUE(conn_.autocommit());

  // Absent keeps the stored date; another real date replaces it.
  BillPatch label;
  label.label = "Car";
  auto kept = update_bill(conn_, 1, label, today_);
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_EQ((*kept)["loan_origination_date"], "2025-03-04");
  BillPatch moved;
  // A leap day that does exist, 2024 being a leap year, as the counterpart of the refused
  // 2025-02-30.
  moved.loan_origination_date = "2024-02-29";
  auto updated = update_bill(conn_, 1, moved, today_);
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_EQ((*updated)["loan_origination_date"], "2024-02-29");

  // A date the plan cannot read (an older file's, or one edited by hand) can
  // be cleared, which nothing but deleting the bill could do before.
  exec("UPDATE bills SET loan_origination_date = '07/2024' WHERE id = 1");
  BillPatch cleared;
  cleared.loan_origination_date = std::optional<std::string>{};
  auto gone = update_bill(conn_, 1, cleared, today_);
  ASSERT_TRUE(gone) << gone.error().text();
  EXPECT_TRUE((*gone)["loan_origination_date"].is_null());
}

// Ticks set per payment are numbered within a schedule, so they lose their meaning once the
// payment dates move. The cases check that the writer compares the new schedule with the stored
// one and does not react merely because a field was sent.
TEST_F(BillWriter, OnlyARealScheduleChangeForgetsPerPaymentMarks) {
  NewBill b = bill("every_2_weeks");
  b.pay_anchor_date = "2026-01-09";
  ASSERT_TRUE(create_bill(conn_, b));
  // Run before each case, so each starts from the same four marks whatever the one before removed.
  const char* marks = R"sql(
    DELETE FROM event_completions;
    INSERT INTO event_completions (event_type, event_id, month, occurrence) VALUES
      ('bill', 1, '2026-05-01', 2), ('bill', 1, '2026-06-01', 0), ('bill', 1, '2026-06-01', 1), ('bill', 1, '2026-07-01', 2);
  )sql";
  auto marks_left = [&] { return count("SELECT COUNT(*) FROM event_completions"); };

  struct Case {
    const char* name;
    BillPatch patch;
    std::int64_t left;
  };
  BillPatch label;
  label.label = "Renamed";
  BillPatch same_anchor;
  same_anchor.pay_anchor_date = std::optional<std::string>{" 2026-01-09"};
  BillPatch new_anchor;
  new_anchor.pay_anchor_date = std::optional<std::string>{"2026-01-16"};
  BillPatch monthly;
  monthly.frequency = "monthly";
  // The cases run in order on one bill, so the unchanged anchor must come before the new one. Of
  // the four marks, a real change leaves two: May's, which lies before the month of `today_`, and
  // June's occurrence 0, which is not tied to a single payment. June's occurrence 1 and July's 2
  // go.
  const Case cases[] = {
      {"label only", label, 4},
      {"the stored anchor with a blank", same_anchor, 4},
      {"another anchor", new_anchor, 2},
      {"to monthly", monthly, 2},
  };
  for (const auto& c : cases) {
    exec(marks);
    ASSERT_TRUE(update_bill(conn_, 1, c.patch, today_)) << c.name;
    EXPECT_EQ(marks_left(), c.left) << c.name;
  }
  // Going monthly also dropped the anchor that the previous case had stored.
  EXPECT_EQ(rows("SELECT frequency, COALESCE(pay_anchor_date, 'NULL') FROM bills"), Rows{"monthly|NULL"});
}

TEST_F(BillWriter, RecordReadFailuresAreNotFound) {
  ASSERT_TRUE(create_bill(conn_, bill()));
  // SQLite keeps a text that is not a number even in an integer column, so the row is there but
  // its flag cannot be read as an integer. The answer is the same as for a missing row.
  exec("UPDATE bills SET is_active = 'yes'");
  EXPECT_EQ(error_of(get_bill(conn_, 1)), "invalid: bill 1 not found");
  // The literal 1e999 is too large for a double and becomes infinity, which JSON cannot express,
  // so the record carries null instead of failing.
  exec("UPDATE bills SET is_active = 1, default_amount = 5, escalation_rate = 1e999");
  auto r = get_bill(conn_, 1);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["default_amount"], 5.0);
  EXPECT_EQ((*r)["escalation_rate"], nullptr);
}

// The second bill has the same kinds of rows as the first, so a delete that reached too far would
// be seen. Bill 1 has two amount changes, one of the live plan and one of what-if session 1, and
// both must go with it.
TEST_F(BillWriter, DeleteTakesTheBillsRowsAndLeavesItsCompletions) {
  ASSERT_TRUE(create_bill(conn_, bill()));
  ASSERT_TRUE(create_bill(conn_, bill()));
  exec(R"sql(
    INSERT INTO sandbox_sessions (id, label) VALUES (1, 'Try');
    INSERT INTO monthly_overrides (bill_id, month_number, amount) VALUES (1, 7, 80), (2, 7, 80);
    INSERT INTO spending_entries (bill_id, month, amount) VALUES (1, '2026-06-01', 10), (2, '2026-06-01', 10);
    INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, sandbox_session_id) VALUES
      ('bill', 1, '2026-07-01', 'set', 1, NULL), ('bill', 1, '2026-07-01', 'set', 1, 1), ('bill', 2, '2026-07-01', 'set', 1, NULL);
    INSERT INTO event_completions (event_type, event_id, month) VALUES ('bill', 1, '2026-06-01');
  )sql");
  ASSERT_TRUE(delete_bill(conn_, today_, 1));
  EXPECT_EQ(rows("SELECT id FROM bills"), Rows{"2"});
  for (const char* table : {"monthly_overrides", "spending_entries"}) {
    EXPECT_EQ(rows(fmt::format("SELECT bill_id FROM {}", table)), Rows{"2"}) << table;
  }
  EXPECT_EQ(rows("SELECT item_id FROM amount_changes"), Rows{"2"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM event_completions WHERE event_id = 1"), 1);

  // Deleting the same id again is a refusal, not a silent success.
  auto again = delete_bill(conn_, today_, 1);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "invalid: bill 1 not found");
}

TEST_F(BillWriter, SpendingAndSeasonalAmounts) {
  ASSERT_TRUE(create_bill(conn_, bill()));
  // Spending is paid out: a minus sign would raise the month's charge.
  auto refused = create_spending(conn_, 1, "2026-03-01", "groceries", -5);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "invalid: amount must be non-negative");
  auto first = create_spending(conn_, 1, "2026-03-01", "groceries", 5);
  ASSERT_TRUE(first) << first.error().text();
  // Zero is the lowest amount accepted, and a label is optional.
  auto second = create_spending(conn_, 1, "2026-03-01", std::nullopt, 0);
  ASSERT_TRUE(second) << second.error().text();
  json got = *first;
  got.erase("recorded_at");
  EXPECT_EQ(got, json::parse(R"({"id": 1, "bill_id": 1, "month": "2026-03-01", "amount": 5.0, "label": "groceries"})"));
  EXPECT_TRUE((*second)["recorded_at"].is_string());

  auto set = upsert_bill_override(conn_, 1, 7, "hot", 80);
  ASSERT_TRUE(set) << set.error().text();
  // Backdated for the same reason as in the update test: the replacement must set a new stamp.
  exec("UPDATE monthly_overrides SET updated_at = '2000-01-01'");
  auto replaced = upsert_bill_override(conn_, 1, 7, std::nullopt, 90);
  ASSERT_TRUE(replaced) << replaced.error().text();
  // The same id shows that the existing row was changed in place and no second row for July was
  // added. Its note "hot" is gone because none was given this time.
  EXPECT_EQ((*replaced)["id"], (*set)["id"]);
  EXPECT_EQ((*replaced)["amount"], 90.0);
  EXPECT_EQ((*replaced)["notes"], nullptr);
  EXPECT_NE((*replaced)["updated_at"], "2000-01-01");
  // The two ends of the allowed range, 1 and 12; the values just outside, 0 and 13, are refused
  // below.
  EXPECT_TRUE(upsert_bill_override(conn_, 1, 1, std::nullopt, 1));
  EXPECT_TRUE(upsert_bill_override(conn_, 1, 12, std::nullopt, 1));

  const Rows spending = rows("SELECT * FROM spending_entries");
  const Rows overrides = rows("SELECT * FROM monthly_overrides");
  EXPECT_EQ(error_of(create_spending(conn_, 42, "2026-03-01", std::nullopt, 1)), "invalid: bill 42 not found");
  // A month the plan's reader could not read back is refused before anything is written.
  EXPECT_EQ(error_of(create_spending(conn_, 1, "2026-3", std::nullopt, 1)), "invalid: bad month: 2026-3");
  EXPECT_EQ(error_of(upsert_bill_override(conn_, 42, 7, std::nullopt, 1)), "invalid: bill 42 not found");
  // The dash in this message is an en dash (U+2013), not a hyphen.
  EXPECT_EQ(error_of(upsert_bill_override(conn_, 1, 0, std::nullopt, 1)), "invalid: month_number must be 1\u201312");
  EXPECT_EQ(error_of(upsert_bill_override(conn_, 1, 13, std::nullopt, 1)), "invalid: month_number must be 1\u201312");
  EXPECT_EQ(rows("SELECT * FROM spending_entries"), spending);
  EXPECT_EQ(rows("SELECT * FROM monthly_overrides"), overrides);

  // A delete of a bill that is not there, or of an entry the bill lacks, is
  // refused; a month without a usual amount has nothing to delete.
  EXPECT_EQ(error_of(delete_spending(conn_, 42, 1)), "invalid: bill 42 not found");
  EXPECT_EQ(error_of(delete_spending(conn_, 1, 99)), "invalid: spending_entry 99 not found");
  EXPECT_EQ(error_of(delete_bill_override(conn_, 42, 7)), "invalid: bill 42 not found");
  // Month 13 is refused when setting an amount but not here: the number merely selects a row, and
  // there is none to select.
  EXPECT_TRUE(delete_bill_override(conn_, 1, 13));
  EXPECT_EQ(rows("SELECT * FROM spending_entries"), spending);
  EXPECT_EQ(rows("SELECT * FROM monthly_overrides"), overrides);
  EXPECT_TRUE(delete_spending(conn_, 1, 1));
  EXPECT_TRUE(delete_bill_override(conn_, 1, 7));
  // The entry with amount 0 and the amounts of months 1 and 12 remain, so each delete took just
  // the row it was asked for.
  EXPECT_EQ(rows("SELECT id FROM spending_entries"), Rows{"2"});
  EXPECT_EQ(rows("SELECT month_number FROM monthly_overrides ORDER BY 1"), (Rows{"1", "12"}));
}

}  // namespace
}  // namespace bills
