#include "db-writer/writers/accounts/strategy.h"

#include "db-writer/writers/writer_fixture.h"

namespace db::testing {
namespace {

TEST(AttackOrderText, ReadsExactlyAnArrayOfIntegers) {
  using Ids = std::vector<std::int64_t>;
  struct Case {
    const char* text;
    std::optional<Ids> want;
  };
  for (const auto& c : {
           Case{"[3,7,3]", Ids{3, 7, 3}},
           Case{" \t[ ]\r\n", Ids{}},
           Case{"[-1]", Ids{-1}},
           Case{"[-9223372036854775808, 9223372036854775807]",
                Ids{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}},
           Case{"[3.0]", std::nullopt},
           Case{"[1e3]", std::nullopt},
           Case{"[\"3\"]", std::nullopt},
           Case{"[3", std::nullopt},
           Case{"[3] x", std::nullopt},
           Case{"[null]", std::nullopt},
           Case{"[[3]]", std::nullopt},
           Case{"[9223372036854775808]", std::nullopt},
           Case{"{}", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(strategy::parse_attack_order(c.text), c.want) << c.text;
  }
  EXPECT_EQ(strategy::attack_order_text({3, 5}), "[3,5]");
  EXPECT_EQ(strategy::attack_order_text({}), "[]");
}

TEST(CentRounding, TiesGoToTheEvenCent) {
  for (auto [in, out] : {std::pair{10.125, 10.12}, {10.135, 10.14}, {45.0, 45.0}, {-10.125, -10.12}, {0.004, 0.0}}) {
    EXPECT_DOUBLE_EQ(strategy::round_cents_even(in), out) << in;
  }
}

class LoadWriterTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    exec(R"sql(
INSERT INTO accounts (id, name, type, current_balance, interest_rate, cc_payment_type) VALUES
  (1, 'Checking', 'checking', 5000, NULL, 'full'),
  (3, 'Big', 'credit_card', 1000, 0.24, 'minimum'),
  (4, 'Small', 'credit_card', 10, 0.24, 'minimum'),
  (5, 'Fixed', 'credit_card', 800, 0.2, 'fixed'),
  (6, 'Full', 'credit_card', 300, 0.2, 'full'),
  (7, 'Only sandbox', 'credit_card', 300, 0.2, 'minimum');
INSERT INTO sandbox_sessions (id, label) VALUES (1, 'Try');
INSERT INTO bills (id, label, default_amount, start_month, pay_to_account_id, parent_account_id,
                   sandbox_session_id) VALUES
  (30, 'Big payment', 0, '2026-01-01', 3, 3, NULL),
  (40, 'Small payment', 0, '2026-01-01', 4, 4, NULL),
  (50, 'Fixed payment', 120, '2026-01-01', 5, 5, NULL),
  (51, 'Fixed extra', 200, '2026-01-01', 5, NULL, NULL),
  (52, 'Sandbox extra', 900, '2026-01-01', 5, 5, 1),
  (60, 'Full payment', 0, '2026-01-01', 6, 6, NULL),
  (70, 'Sandbox only', 50, '2026-01-01', 7, 7, 1);
)sql");
  }
};

TEST_F(LoadWriterTest, WorksOutMinimumsAndTakesTheCardsPaymentBill) {
  auto cards = strategy::load_card(conn_, {3, 4, 5}, kToday);
  ASSERT_TRUE(cards && *cards);
  ASSERT_EQ((*cards)->size(), 3u);
  const auto& got = **cards;
  EXPECT_DOUBLE_EQ(got[0].min_payment, 45.0) << "25 plus a month's interest of 20";
  EXPECT_DOUBLE_EQ(got[1].min_payment, 10.2) << "the balance plus its interest";
  EXPECT_EQ(got[2].payment_bill_id, 50)
      << "neither the larger extra payment nor the sandbox bill of 900 is the card's payment bill";
  EXPECT_DOUBLE_EQ(got[2].other_payments, 200.0) << "the extra bill pays its own amount beside the plan";
  EXPECT_DOUBLE_EQ(got[2].min_payment, 320.0) << "a fixed card pays its bill's amount and its extra bill";
  auto none = strategy::load_card(conn_, {}, kToday);
  ASSERT_TRUE(none && *none);
  EXPECT_TRUE((*none)->empty());
}

TEST_F(LoadWriterTest, AnyIneligibleIdMakesNone) {
  for (std::int64_t bad : {1, 6, 7, 99}) {
    auto cards = strategy::load_card(conn_, {3, bad}, kToday);
    ASSERT_TRUE(cards);
    EXPECT_FALSE(*cards) << bad;
  }
  // A card whose payment bill is gone has none for the plan to steer, though
  // other bills pay it.
  exec("DELETE FROM bills WHERE id = 50");
  auto fixed = strategy::load_card(conn_, {5}, kToday);
  ASSERT_TRUE(fixed);
  EXPECT_FALSE(*fixed);
  exec("UPDATE accounts SET is_active = 0 WHERE id = 4");
  auto cards = strategy::load_card(conn_, {4}, kToday);
  ASSERT_TRUE(cards);
  EXPECT_FALSE(*cards);
}

}  // namespace
}  // namespace db::testing
