/*
 * Pins down the shared writer helpers: the checks on amounts, labels, rates and accounts, the
 * month texts, the statement helpers, the end of a transaction and the payment bill of a card. The
 * first half needs no database and feeds tables of cases to plain functions, with values on both
 * sides of a limit. The tests on the PlanFile fixture run real SQL through conn_, insert rows
 * under fixed ids and read the tables back. Refusals are compared as whole sentences, where the
 * prefix tells the kind of error: "invalid: " for refused input, "sqlite: " for a failure of the
 * database layer.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"

namespace db {
namespace {

using testing::exec_ok;

TEST(CheckAmountSize, RefusesAmountsPastTheLargestEitherWayAndValuesThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  // The very next double above the limit. Doubles near 1e12 lie about 0.00012 apart, so this is
  // roughly 1000000000000.0001: 1e12 itself must pass and the smallest possible step beyond it
  // must not.
  const double past = std::nextafter(kLargestAmount, inf);
  struct Case {
    double amount;
    bool fits;
  };
  const Case cases[] = {
      {0.0, true},     {-0.0, true},   {1e12, true},  {-1e12, true},         {999999999999.99, true},
      {past, false},   {-past, false}, {1e13, false}, {-1e13, false},        {1e308, false},
      {-1e308, false}, {inf, false},   {-inf, false}, {std::nan(""), false},
  };
  // Every case goes through the predicate and through the writer's check, so the two cannot drift
  // apart on a limit or on a value that is not finite.
  for (auto c : cases) {
    EXPECT_EQ(amount_fits(c.amount), c.fits) << c.amount;
    auto r = check_amount_size({c.amount});
    EXPECT_EQ(r.has_value(), c.fits) << c.amount;
    if (!r) {
      EXPECT_EQ(r.error().text(), "invalid: amount is too large");
    }
  }
  // Amounts not given pass; one that does not fit among several is enough.
  EXPECT_TRUE(check_amount_size({}));
  EXPECT_TRUE(check_amount_size({std::nullopt, 5.0, std::nullopt}));
  // The amount that does not fit stands last, behind one that fits and one not given, so a check
  // that stopped at the first entry would fail here.
  EXPECT_FALSE(check_amount_size({5.0, std::nullopt, 1e13}));
}

TEST(FieldKindChecks, SignLabelAndRateRulesAtTheirEdges) {
  const double nan = std::nan("");
  // A minus sign, however small, is refused; zero either way and NaN (which
  // the size check refuses) are not the sign check's business.
  EXPECT_TRUE(check_amount_not_negative({0.0, -0.0, std::nullopt, nan, 5.0}));
  // The negative amount comes second: 5.0 passes and -0.01 must still be found.
  auto negative = check_amount_not_negative({5.0, -0.01});
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error().text(), "invalid: amount must be non-negative");

  struct LabelCase {
    std::optional<std::string_view> text;
    bool ok;
  };
  // " x " passes because something is left after trimming, and the check only judges the text. The
  // last case is white space outside ASCII, written as UTF-8 bytes, so trimming just blanks, tabs
  // and newlines would wrongly accept it.
  const LabelCase labels[] = {
      {std::nullopt, true},
      {"Rent", true},
      {" x ", true},
      {"", false},
      {"   ", false},
      {"\t\n", false},
      {"\xC2\xA0\xE3\x80\x80", false},  // no-break and ideographic spaces only
  };
  for (const auto& c : labels) {
    auto r = check_label(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << (c.text ? *c.text : "(none)");
    if (!r) {
      EXPECT_EQ(r.error().text(), "invalid: label required");
    }
  }
  // The second argument takes the place of "label" in the sentence, so one check serves fields of
  // different names.
  EXPECT_EQ(check_label(" ", "name").error().text(), "invalid: name required");

  struct RateCase {
    double rate;
    bool fits;
  };
  // Both ends, -1 and 10, belong to the range. 24.99 is refused because the check takes a
  // fraction, and as a fraction it would mean 2499 % a year; a percentage has to go through
  // interest_rate_fraction first, which makes it 0.2499. NaN fits no range.
  const RateCase rates[] = {
      {0.0, true},      {-1.0, true},
      {10.0, true},     {0.2499, true},
      {-1.0001, false}, {10.0001, false},
      {24.99, false},   {1e300, false},
      {nan, false},     {std::numeric_limits<double>::infinity(), false},
  };
  for (auto c : rates) {
    EXPECT_EQ(rate_fits(c.rate), c.fits) << c.rate;
    auto r = check_yearly_rate("escalation_rate", c.rate);
    EXPECT_EQ(r.has_value(), c.fits) << c.rate;
    if (!r) {
      // The field name appears in the sentence exactly as the caller passed it, underscore
      // included.
      EXPECT_EQ(r.error().text(), "invalid: escalation_rate must be between -100% and 1000% a year");
    }
  }
  EXPECT_TRUE(check_yearly_rate("interest_rate", std::nullopt));
}

TEST(ParseMonth, AcceptsMonthTextsAndNormalisesToTheFirst) {
  // Both accepted forms, with and without the day, come out as the same kind of text ending in
  // "-01", so stored months can be compared as texts. January 1900 and December 2200 are the first
  // and last months accepted.
  const std::pair<std::string, std::string> cases[] = {
      {"2025-03", "2025-03-01"},
      {"2025-12-01", "2025-12-01"},
      {"1900-01", "1900-01-01"},
      {"2200-12", "2200-12-01"},
  };
  for (const auto& [in, want] : cases) {
    auto got = parse_month(in, "month");
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a value.
    ASSERT_TRUE(got.has_value()) << in << ": " << got.error().text();
    EXPECT_EQ(*got, want) << in;
  }
}

TEST(ParseMonth, RejectsWithTheTextAsSent) {
  // Each pair holds the text sent and the text the refusal must show. The two are equal in every
  // row: surrounding white space is neither forgiven nor trimmed away in the message, so "
  // 2025-03\n" comes back with its blanks and its newline.
  const std::pair<std::string, std::string> cases[] = {
      // A month is one month: no room around it, no other day of it.
      {"2025-03-31", "2025-03-31"},
      {"2024-02-29", "2024-02-29"},
      {"2025-03-1", "2025-03-1"},
      {"  2025-03\n", "  2025-03\n"},
      {"\t2025-12-01 ", "\t2025-12-01 "},
      {" 2027-01", " 2027-01"},
      {"2027-02-15", "2027-02-15"},
      {"\xC2\xA0"
       "2025-01",
       "\xC2\xA0"
       "2025-01"},  // a no-break space
      {"2025-3", "2025-3"},
      {"March", "March"},
      {"25-03", "25-03"},
      {"2025/03", "2025/03"},
      {"", ""},
      {"2025-13", "2025-13"},
      {"2025-00", "2025-00"},
      {"2025-xx", "2025-xx"},
      {"20x5-03", "20x5-03"},
      {"+025-03", "+025-03"},
      {"2025-1a-01", "2025-1a-01"},
      {"-2025-03", "-2025-03"},
      {"２０２５-03", "２０２５-03"},  // full-width digits are not a year
      // A day must be one of the month's days.
      {"2026-12-99", "2026-12-99"},
      {"2026-02-30", "2026-02-30"},
      {"2025-02-29", "2025-02-29"},
      {"2025-03-00", "2025-03-00"},
      {"2025-03-", "2025-03-"},
      {"2025-03-01x", "2025-03-01x"},
      {"2025-03-01-02", "2025-03-01-02"},
      {"2025-03-001", "2025-03-001"},
  };
  for (const auto& [in, shown] : cases) {
    auto got = parse_month(in, "month");
    ASSERT_FALSE(got.has_value()) << in;
    // The kind is checked as well as the sentence, since a bad month is the caller's mistake and
    // not a database failure.
    EXPECT_TRUE(got.error().is_invalid());
    EXPECT_EQ(got.error().text(), "invalid: bad month: " + shown);
  }
}

// A projection's work grows with its months, so a month far outside the
// plan's years is refused where it comes in.
TEST(ParseMonth, RefusesYearsOutsideThePlansYears) {
  // These are well-formed months, so the refusal must be the longer one that names the allowed
  // years. 1899-12 and 2201-01 lie one month outside the range at either end.
  for (std::string_view in : {"1899-12", "2201-01", "9999-12", "0999-07", "0000-01-01"}) {
    auto got = parse_month(in, "month");
    ASSERT_FALSE(got.has_value()) << in;
    EXPECT_EQ(got.error().text(), fmt::format("invalid: bad month: {} (the year must be between 1900 and 2200)", in));
  }
}

TEST(NextMonthText, StepsStoredMonthsAndSurvivesOddTexts) {
  // Month 00 steps to 01 of the same year, while 13 is treated like December and gives January of
  // the next year. A missing or unreadable month counts as 1, so "2025" gives February 2025; an
  // unreadable year counts as 0, so "abcd-ef-01" gives "0000-02-01". Signs are tolerated here, as
  // in "+024-+3-01", although parse_month refuses them.
  const std::pair<std::string, std::string> cases[] = {
      {"2024-12-01", "2025-01-01"},
      {"2024-05-01", "2024-06-01"},
      {"2024-00-01", "2024-01-01"},
      {"2024-13-01", "2025-01-01"},
      {"abcd-ef-01", "0000-02-01"},
      {"0999-12-01", "1000-01-01"},
      {"2025-12", "2026-01-01"},
      {"2025-1", "2025-02-01"},
      {"2025", "2025-02-01"},
      {"", "0000-02-01"},
      {"20", "0000-02-01"},
      {"+024-+3-01", "0024-04-01"},
      {"2025-\xC3\xA9-01", "2025-02-01"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(next_month_text(in), want) << in;
}

TEST(CurrentMonthText, IsTheFirstOfTheGivenDaysMonth) {
  EXPECT_EQ(current_month_text(engine::make_date(2025, 12, 31)), "2025-12-01");
  // A year below 1000 is padded to four digits, which keeps the text in the fixed "YYYY-MM-DD"
  // shape.
  EXPECT_EQ(current_month_text(engine::make_date(987, 1, 5)), "0987-01-01");
}

TEST(WriterMonthStart, KeepsYearAndMonth) {
  // A leap day is the input, so the month must keep its own number and only the day change.
  EXPECT_EQ(writer_month_start(engine::make_date(2024, 2, 29)), engine::make_date(2024, 2, 1));
}

TEST(MonthAmountRow, GivesMonthAndAmountOrNothing) {
  // Bill 4 is charged an amount that is not a number, which differs from bill 5, which is not in
  // the map: the first still gives a row, with a null amount, the second gives no row.
  const std::map<std::int64_t, double> applied = {{3, 120.5}, {4, std::nan("")}};
  const auto month = engine::make_date(2025, 6, 1);
  auto row = month_amount_row(3, month, applied);
  ASSERT_TRUE(row.has_value());
  // dump() writes the keys in alphabetical order because nlohmann::json keeps objects sorted, so
  // "amount" comes first although "month" was set first.
  EXPECT_EQ(row->dump(), R"({"amount":120.5,"month":"2025-06-01"})");
  EXPECT_EQ(month_amount_row(4, month, applied)->dump(), R"({"amount":null,"month":"2025-06-01"})");
  EXPECT_FALSE(month_amount_row(5, month, applied).has_value());
  // A second map type shows that the template needs no more than find, end and a pair-like entry.
  const std::unordered_map<std::int64_t, double> other = {{5, 1.0}};
  EXPECT_TRUE(month_amount_row(5, month, other).has_value());
}

// Supplies conn_ to the tests below. They count whole tables and insert fixed ids, so they depend
// on starting from a plan file without such rows.
class PlanFile : public testing::FreshPlanFile {};

TEST_F(PlanFile, QueryBoolProbesColumnsAndReportsBadStatements) {
  auto stmt = prepare_statement(conn_, "SELECT EXISTS(SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2)");
  ASSERT_TRUE(stmt.has_value());
  // The same prepared statement is run three times with different columns, which works only if
  // query_bool resets it after stepping.
  EXPECT_EQ(query_bool(*stmt, "bills", "parent_account_id"), true);
  EXPECT_EQ(query_bool(*stmt, "bills", "no_such_column"), false);
  EXPECT_EQ(query_bool(*stmt, "bills", "label"), true) << "statement is reusable after a call";

  // The statement wants three values and query_bool binds two. That has to be an error, because
  // SQLite would otherwise read the unbound ?3 as NULL and give a misleading answer.
  auto three = prepare_statement(conn_, "SELECT ?1 = ?2 AND ?3");
  ASSERT_TRUE(three.has_value());
  auto r = query_bool(*three, "a", "a");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "Wrong number of parameters passed to query. Got 2, needed 3");

  // No label can equal both "x" and "y", so the query yields no row whatever the table holds.
  // Having no row is an error and not false; a yes-or-no question therefore has to be wrapped in
  // EXISTS.
  auto none = prepare_statement(conn_, "SELECT 1 FROM bills WHERE label = ?1 AND label = ?2");
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(query_bool(*none, "x", "y").error().message, "Query returned no rows");

  // A syntax error shows up while preparing, before there is a statement to bind or step.
  auto bad = prepare_statement(conn_, "SELEC 1");
  EXPECT_FALSE(bad.has_value());
}

TEST_F(PlanFile, AccountsOpenNamesTheFirstClosedOne) {
  exec_ok(conn_, "INSERT INTO accounts (id, name, is_active) VALUES (21, 'Open', 1), (22, 'Shut', 0), (23, 'Gone', 0)");
  EXPECT_TRUE(check_accounts_open(conn_, {}));
  EXPECT_TRUE(check_accounts_open(conn_, {21, std::nullopt}));
  // A missing account is named before a closed one after it.
  EXPECT_EQ(check_accounts_open(conn_, {21, 999, 22}).error().text(), "invalid: account 999 not found");
  // Both 23 and 22 are closed. The one named is the first in the order of the arguments, not the
  // one with the lowest id.
  auto shut = check_accounts_open(conn_, {21, 23, 22});
  ASSERT_FALSE(shut);
  EXPECT_EQ(shut.error().text(), "invalid: account 23 is closed");
}

TEST_F(PlanFile, CommitAndRollbackEndTheTransaction) {
  exec_ok(conn_, "BEGIN DEFERRED");
  exec_ok(conn_, "INSERT INTO milestones (label, planned_month) VALUES ('a', '2025-01-01')");
  ASSERT_TRUE(commit_tx(conn_).has_value());
  // SQLite is in autocommit mode exactly when no explicit transaction is open, so this shows that
  // the COMMIT ended it.
  EXPECT_TRUE(conn_.autocommit());

  exec_ok(conn_, "BEGIN DEFERRED");
  exec_ok(conn_, "INSERT INTO milestones (label, planned_month) VALUES ('b', '2025-01-01')");
  rollback_if_open(conn_);
  EXPECT_TRUE(conn_.autocommit());
  rollback_if_open(conn_);  // harmless outside a transaction
  // Row 'a' was committed and row 'b' rolled back, so one row remains.
  EXPECT_EQ(testing::int_of(conn_, "SELECT COUNT(*) FROM milestones"), 1);

  // A COMMIT that fails on a deferred foreign key leaves no transaction open.
  exec_ok(conn_, "PRAGMA defer_foreign_keys = 1");
  exec_ok(conn_, "BEGIN DEFERRED");
  // Account 999 does not exist. With the foreign key check deferred the insert itself succeeds,
  // and the broken reference surfaces at COMMIT.
  exec_ok(conn_, "INSERT INTO balance_history (account_id, balance) VALUES (999, 1)");
  auto failed = commit_tx(conn_);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text(), "invalid: something this change names no longer exists");
  EXPECT_TRUE(conn_.autocommit());
  // The refused row must be gone: commit_tx has rolled back and not merely reported the error.
  EXPECT_EQ(testing::int_of(conn_, "SELECT COUNT(*) FROM balance_history"), 0);
}

TEST_F(PlanFile, CardPaymentBillIsCreatedOrReused) {
  const engine::Date today = engine::make_date(2025, 4, 17);
  exec_ok(conn_,
          "INSERT INTO accounts (id, name, type) VALUES (1, 'Checking', 'checking');"
          "INSERT INTO accounts (id, name, type, cc_payment_account_id) VALUES (2, 'Visa', 'credit_card', 1);"
          "INSERT INTO accounts (id, name, type) VALUES (3, 'Amex', 'credit_card');"
          // Visa: one generated live bill, one generated sandbox bill, one manual live bill.
          "INSERT INTO sandbox_sessions (id, label) VALUES (1, 'try');"
          "INSERT INTO bills (id, label, default_amount, start_month, pay_to_account_id, is_auto_generated, "
          "  auto_source_account_id) VALUES (10, 'Auto: Visa', 50, '2024-01-01', 2, 1, 2);"
          "INSERT INTO bills (id, label, default_amount, start_month, pay_to_account_id, is_auto_generated, "
          "  auto_source_account_id, sandbox_session_id) VALUES (11, 'Auto: Visa', 50, '2024-01-01', 2, 1, 2, 1);"
          "INSERT INTO bills (id, label, default_amount, start_month, pay_to_account_id) "
          "  VALUES (12, 'Pay Visa', 80, '2024-01-01', 2);");

  // Bill 10, generated and live, is deleted. Bill 11 is generated too but belongs to a sandbox
  // session, so it stays. Bill 12, entered by hand, is live and pays into the card, so its id is
  // the answer and no new bill is made.
  auto visa = reset_card_payment_bill(conn_, 2, today);
  ASSERT_TRUE(visa.has_value()) << visa.error().text();
  EXPECT_EQ(*visa, 12);
  EXPECT_EQ(testing::rows_of(conn_, "SELECT id FROM bills ORDER BY id"), (std::vector<std::string>{"11", "12"}));

  // No bill pays into Amex, so the reset has to create one with an amount of 0.
  auto amex = reset_card_payment_bill(conn_, 3, today);
  ASSERT_TRUE(amex.has_value()) << amex.error().text();
  // The start month is the first of April because today is the 17th. The payer is NULL because
  // this card has no cc_payment_account_id. The bill is stored with is_auto_generated 0, while
  // auto_source_account_id and parent_account_id both name the card.
  EXPECT_EQ(testing::rows_of(conn_,
                             "SELECT label, default_amount, frequency, start_month, pay_from_account_id, "
                             "pay_to_account_id, is_auto_generated, auto_source_account_id, parent_account_id, "
                             "is_active, sandbox_session_id FROM bills WHERE id = " +
                                 std::to_string(*amex)),
            (std::vector<std::string>{"Amex payment|0|monthly|2025-04-01|NULL|3|0|3|3|1|NULL"}));

  // Bill 12 already pays into the Visa card, yet a new bill is made: looking for an existing one
  // is the work of reset_card_payment_bill. The payer, 1, comes from the card's
  // cc_payment_account_id.
  auto made = ensure_card_payment_bill(conn_, 2, 25.5, today);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(testing::rows_of(conn_, "SELECT label, default_amount, pay_from_account_id FROM bills WHERE id = " +
                                        std::to_string(*made)),
            (std::vector<std::string>{"Visa payment|25.5|1"}));

  // An unknown account is not turned into a sentence for the user here; the empty lookup comes
  // back as the database layer's own error.
  auto missing = ensure_card_payment_bill(conn_, 77, 0, today);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "sqlite: Query returned no rows");
}

}  // namespace
}  // namespace db
