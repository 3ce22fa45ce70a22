/*
 * Checks the bill search and the small month and type reads against a fixed set of rows. Each test
 * starts from one card with four bills paying to it, then changes bills or adds amount changes
 * with SQL before reading.
 */
#include "db-writer/writers/accounts/card_payment_bill.h"

#include "db-writer/writers/writer_fixture.h"

namespace db::testing {
namespace {

class CardPaymentBillTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    // Of the four bills paying to card 3, number 5 belongs to a sandbox session and number 6 has
    // no parent, so neither may be found. Bill 9 is inserted before 7, so insertion order can't
    // produce the expected answer.
    exec(R"sql(
INSERT INTO accounts (id, name, type) VALUES (1, 'Checking', 'checking'), (3, 'Visa', 'credit_card');
INSERT INTO sandbox_sessions (id, label) VALUES (1, 'Try');
INSERT INTO bills (id, label, default_amount, start_month, pay_to_account_id, parent_account_id, sandbox_session_id)
  VALUES (5, 'Sandbox copy', 0, '2026-01-01', 3, 3, 1), (6, 'No parent', 0, '2026-01-01', 3, NULL, NULL),
         (9, 'Second', 0, '2026-01-01', 3, 3, NULL), (7, 'First', 0, '2026-01-01', 3, 3, NULL);
)sql");
  }
};

TEST_F(CardPaymentBillTest, FindsTheLowestLiveBillThatPaysToAndBelongsToTheCard) {
  EXPECT_EQ(find_card_payment_bill(conn_, 3).value(), 7);
  exec("UPDATE bills SET is_active = 0 WHERE id = 7");
  EXPECT_EQ(find_card_payment_bill(conn_, 3).value(), 7) << "an inactive bill still counts";
  // Bills 5 and 6 still pay to the card after this, so finding none shows that both are passed
  // over.
  exec("DELETE FROM bills WHERE id IN (7, 9)");
  EXPECT_EQ(find_card_payment_bill(conn_, 3).value(), std::nullopt);
}

TEST_F(CardPaymentBillTest, StatementReadsSeeOnlyTheirMonth) {
  exec(R"sql(
INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, one_month) VALUES
  ('bill', 7, '2026-06-01', 'set', 120, 1), ('bill', 7, '2026-06-01', 'set', 80, 0),
  ('bill', 7, '2026-07-01', 'set', 80, 0), ('bill', 7, '2026-08-01', 'resume', NULL, 0),
  ('bill', 7, '2026-09-01', 'set', 50, 1);
)sql");
  EXPECT_EQ(statement_amount(conn_, 7, "2026-06-01").value(), 120.0) << "the one-month change first";
  EXPECT_EQ(statement_amount(conn_, 7, "2026-07-01").value(), 80.0);
  // August holds only a "resume", which has no set amount to read, yet it counts as a standing
  // change further down.
  EXPECT_EQ(statement_amount(conn_, 7, "2026-08-01").value(), std::nullopt);
  EXPECT_EQ(statement_amount(conn_, 7, "2026-10-01").value(), std::nullopt);
  EXPECT_TRUE(has_standing_bill_change(conn_, 7, "2026-08-01").value());
  EXPECT_FALSE(has_standing_bill_change(conn_, 7, "2026-09-01").value()) << "only a one-month change there";
}

TEST_F(CardPaymentBillTest, AccountTypeOfAMissingAccountIsTheNoRowsError) {
  EXPECT_EQ(account_type(conn_, 3).value(), "credit_card");
  auto missing = account_type(conn_, 99);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "sqlite: Query returned no rows");
}

}  // namespace
}  // namespace db::testing
