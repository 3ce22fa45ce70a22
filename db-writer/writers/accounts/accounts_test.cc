/*
 * Runs the account read and two input rules against small fixed cases. The record test and the
 * failed-read test insert rows with raw SQL and read them back through get_account on the
 * fixture's connection. The balance and day rules are called as plain functions on tables of
 * cases, with no database involved.
 */
#include "db-writer/writers/accounts/accounts.h"

#include "db-writer/writers/writer_fixture.h"

namespace db::testing {
namespace {

using AccountRecordTest = WriterTest;

TEST_F(AccountRecordTest, AnswersEveryColumnWithIntegersInMoneyColumnsAsNumbers) {
  // Both money values are written as integers, 150 and 5000, so the read has to turn them into
  // floating-point JSON. Account 1 goes in first because account 2 names it as its payer.
  exec(
      "INSERT INTO accounts (id, name, type, current_balance, credit_limit, cc_payment_type, cc_fixed_amount) "
      "VALUES (1, 'Checking', 'checking', 0, NULL, 'full', NULL);"
      "INSERT INTO accounts (id, name, type, current_balance, credit_limit, interest_rate, cc_payment_account_id, "
      "cc_payment_type, cc_fixed_amount, notes) VALUES (2, 'Visa', 'credit_card', 150, 5000, 0.2, 1, 'fixed', 90, "
      "'n');");
  auto rec = accounts::get_account(conn_, 2);
  ASSERT_TRUE(rec) << rec.error().text();
  EXPECT_EQ(rec->size(), 20u);
  // The type needs its own check: nlohmann::json compares 150 and 150.0 as equal, so the value
  // check below would also pass for an integer.
  EXPECT_TRUE((*rec)["current_balance"].is_number_float()) << "an integer stored in a REAL column";
  EXPECT_EQ((*rec)["current_balance"], 150.0);
  EXPECT_TRUE((*rec)["credit_limit"].is_number_float());
  EXPECT_EQ((*rec)["cc_payment_account_id"], 1);
  EXPECT_EQ((*rec)["is_active"], 1) << "flags stay integers";
  EXPECT_TRUE((*rec)["cc_monthly_payment"].is_null());

  // The paying account gone: the schema sets the reference to NULL.
  exec("DELETE FROM accounts WHERE id = 1");
  EXPECT_TRUE((*accounts::get_account(conn_, 2))["cc_payment_account_id"].is_null());
}

TEST_F(AccountRecordTest, AnyFailedReadIsNotFound) {
  exec("INSERT INTO accounts (id, name, type) VALUES (3, 'Odd', 'checking')");
  exec("UPDATE accounts SET notes = x'00' WHERE id = 3");  // a BLOB where text belongs
  // Ids 0, -1 and 99 have no row, while row 3 exists but holds a BLOB in notes. The same message
  // for all four shows that a row that can't be decoded is reported like a missing one.
  for (std::int64_t id : {0, -1, 99, 3}) {
    auto rec = accounts::get_account(conn_, id);
    ASSERT_FALSE(rec) << id;
    EXPECT_EQ(rec.error().text(), fmt::format("invalid: account {} not found", id));
  }
}

TEST(CardBalanceRule, OnlyACreditCardBelowZeroIsRefused) {
  struct Case {
    const char* type;
    double balance;
    bool ok;
  };
  // The edge is strict: -0.01 is refused, while 0.0 and -0.0 pass because negative zero is not
  // less than zero. NaN passes too, since comparisons with it are false. The -500 and -10 rows
  // show that other types may go below zero.
  for (auto c :
       {Case{"credit_card", -0.01, false}, Case{"credit_card", 0.0, true}, Case{"credit_card", -0.0, true},
        Case{"credit_card", std::nan(""), true}, Case{"line_of_credit", -500, true}, Case{"checking", -10, true}}) {
    auto r = accounts::check_card_balance(c.type, c.balance);
    EXPECT_EQ(r.has_value(), c.ok) << c.type << " " << c.balance;
    if (!r) {
      EXPECT_EQ(r.error().text(), "invalid: Merivane can't show a credit on a card yet. Please enter 0.");
    }
  }
}

TEST(CardDays, OnlyDaysOfAMonthAreStored) {
  struct Case {
    std::optional<std::int64_t> closing;
    std::optional<std::int64_t> payment;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, nullptr},
      {1, 31, nullptr},
      {31, 1, nullptr},
      {0, 15, "invalid: cc_closing_day must be 1-31, got 0"},
      {32, 15, "invalid: cc_closing_day must be 1-31, got 32"},
      {99, std::nullopt, "invalid: cc_closing_day must be 1-31, got 99"},
      {std::nullopt, -5, "invalid: cc_payment_day must be 1-31, got -5"},
      {15, 32, "invalid: cc_payment_day must be 1-31, got 32"},
      {-1, 0, "invalid: cc_closing_day must be 1-31, got -1"},  // the closing day first
  };
  for (const auto& c : cases) {
    auto r = accounts::check_card_days(c.closing, c.payment);
    SCOPED_TRACE(c.refusal ? c.refusal : "accepted");
    EXPECT_EQ(r.has_value(), c.refusal == nullptr);
    // Both conditions are needed: error() may be read only on a failed result, and a null refusal
    // has no text to compare. A mismatch between the two is already reported by the check above.
    if (!r && c.refusal) {
      EXPECT_EQ(r.error().text(), c.refusal);
    }
  }
}

}  // namespace
}  // namespace db::testing
