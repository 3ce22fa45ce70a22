/*
 * Pins the text form of the attack order, the rounding to cents, which cards a payoff plan takes,
 * and that ranking the cards leaves the plan file alone. The first two tests run pure functions
 * over tables of cases. The others work on the rows LoadWriterTest inserts, so the figures they
 * expect follow from its balances, rates and bills and must be worked out again when a row
 * changes.
 */
#include "db-writer/writers/accounts/strategy.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "db-writer/writers/writer_fixture.h"

namespace db::testing {
namespace {

// Brackets around blanks give an empty list, which is not the same as none. Both ends of the
// 64-bit range are read exactly, while 9223372036854775808, one above the largest, is refused
// rather than wrapped. 3.0 and 1e3 are whole in value but refused for the way they are written.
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
  // In cents, 1012.5 goes down to 1012 and 1013.5 up to 1014, the even neighbour in both cases;
  // rounding ties away from zero would give 10.13 for the first.
  for (auto [in, out] : {std::pair{10.125, 10.12}, {10.135, 10.14}, {45.0, 45.0}, {-10.125, -10.12}, {0.004, 0.0}}) {
    EXPECT_DOUBLE_EQ(strategy::round_cents_even(in), out) << in;
  }
}

// The bills of Big and Small hold 0, so their minimums can come only from balance and rate. Fixed
// has a larger bill 51 without a parent account and a sandbox bill 52 beside its payment bill 50,
// to show that neither is mistaken for it.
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
  // 25 plus 0.20 of interest would be 25.20, but the cap is what the card owes: 10 + 10 * 0.24 /
  // 12 = 10.20.
  EXPECT_DOUBLE_EQ(got[1].min_payment, 10.2) << "the balance plus its interest";
  EXPECT_EQ(got[2].payment_bill_id, 50)
      << "neither the larger extra payment nor the sandbox bill of 900 is the card's payment bill";
  EXPECT_DOUBLE_EQ(got[2].other_payments, 200.0) << "the extra bill pays its own amount beside the plan";
  EXPECT_DOUBLE_EQ(got[2].min_payment, 320.0) << "a fixed card pays its bill's amount and its extra bill";
  // An empty order holds no unfit id, so the answer is a list without cards, not none.
  auto none = strategy::load_card(conn_, {}, kToday);
  ASSERT_TRUE(none && *none);
  EXPECT_TRUE((*none)->empty());
}

TEST_F(LoadWriterTest, AnyIneligibleIdMakesNone) {
  // A checking account, a card paid in full, a card whose one bill belongs to a sandbox session,
  // and an id with no account. Card 3 is fit by itself, so a missing result shows that one bad id
  // refuses the whole order.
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

// Ranking the orders runs the reset of a plan, which ends a standing amount
// from before this month and deletes the plan's own changes: on a copy of the
// file only. The file, opened for writing here, keeps every row and byte,
// and the connection is left with no transaction open.
TEST_F(LoadWriterTest, RankingTheCardsLeavesTheFileAsItWas) {
  ASSERT_TRUE(strategy::apply_plan(conn_, {3, 4, 5}, 600.0, true, kToday));
  exec(R"sql(
INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, source, label) VALUES
  ('bill', 30, '2026-04-01', 'set', 70, 'user', 'Paid more'),
  ('bill', 40, '2026-03-01', 'set', 30, 'prune', 'Prune: attack payment'),
  ('bill', 50, '2026-08-01', 'set', 150, 'user', 'Later');
)sql");
  const auto tables = rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  ASSERT_FALSE(tables.empty());
  auto every_row = [&] {
    std::vector<std::vector<std::string>> out;
    for (const auto& table : tables) out.push_back(rows(fmt::format("SELECT * FROM \"{}\"", table)));
    return out;
  };
  const auto rows_before = every_row();
  const std::string bytes_before = read_bytes(path_);
  // With minimums of 45, 10.20 and 320, together 375.20, the budget of 300 lies below them and 600
  // above, so both ways of treating a given budget are run as well as the default.
  for (const std::optional<double> budget : {std::optional<double>{}, std::optional(300.0), std::optional(600.0)}) {
    SCOPED_TRACE(budget ? fmt::format("budget {}", *budget) : "no budget");
    auto cards = strategy::strategy_cards(conn_, kToday, budget);
    ASSERT_TRUE(cards) << cards.error().text();
    EXPECT_EQ((*cards)["recommended"].size(), 3u) << cards->dump();
    EXPECT_TRUE(conn_.autocommit());
    EXPECT_EQ(every_row(), rows_before);
    EXPECT_TRUE(read_bytes(path_) == bytes_before) << "the plan file changed";
  }
}

}  // namespace
}  // namespace db::testing
