/*
 * Checks the account usage record, the deletion of an account and the closed-account list against
 * a database filled with plain SQL. The fixture seeds four accounts and one scenario before each
 * test, and the deletion tests inherit that seed. Usage is asked for as of June 2026, so the dates
 * in the rows are chosen to fall just before, in or after that month. The usage tests compare the
 * JSON record, while most deletion tests read the tables back afterwards, to show both what went
 * and what stayed.
 */
#include "db-writer/writers/accounts/close_account.h"

#include "db-writer/writers/writer_fixture.h"

namespace db::testing {
namespace {

class AccountUsageTest : public WriterTest {
 protected:
  // The base set-up comes first because the seed goes into the database it prepares. The ids are
  // fixed since the tests name accounts by number: 3 is the one card, and 4 is the account most
  // tests change or delete.
  void SetUp() override {
    WriterTest::SetUp();
    exec(
        "INSERT INTO accounts (id, name, type) VALUES (1, 'Checking', 'checking'), (2, 'Savings', 'savings'), "
        "(3, 'Visa', 'credit_card'), (4, 'Spare', 'checking');"
        "INSERT INTO sandbox_sessions (id, label) VALUES (1, 'Move abroad');");
  }
  // A failed query is recorded as a test failure and answered with a null JSON value. Looking up a
  // key in that value gives null again, so the comparisons that follow fail instead of
  // dereferencing an error.
  nlohmann::json usage(std::int64_t id) {
    auto u = close_account::account_usage(conn_, id, "2026-06");
    EXPECT_TRUE(u) << u.error().text();
    return u ? *u : nlohmann::json();
  }
};

TEST_F(AccountUsageTest, MoneyIsAtLeastHalfACentAndTheDefaultAccountStays) {
  struct Case {
    const char* sql;
    bool has_money, is_default, can_close;
  };
  // The cases run in turn on the same account, each overwriting the balance left by the one
  // before. The last one must set the balance to 0 itself: the -20 before it would otherwise still
  // count as money and hide what being the default account does alone.
  for (auto c : {Case{"UPDATE accounts SET current_balance = 0.004 WHERE id = 4", false, false, true},
                 Case{"UPDATE accounts SET current_balance = -0.004 WHERE id = 4", false, false, true},
                 Case{"UPDATE accounts SET current_balance = 0.005 WHERE id = 4", true, false, false},
                 Case{"UPDATE accounts SET current_balance = -20 WHERE id = 4", true, false, false},
                 Case{"UPDATE accounts SET current_balance = 0; UPDATE user_settings SET default_account_id = 4", false,
                      true, false}}) {
    exec(c.sql);
    auto u = usage(4);
    EXPECT_EQ(u["has_money"], c.has_money) << c.sql;
    EXPECT_EQ(u["is_default"], c.is_default) << c.sql;
    EXPECT_EQ(u["can_close"], c.can_close) << c.sql;
    EXPECT_EQ(u["can_delete"], c.can_close) << c.sql;
    // A balance or the default role blocks closing through its own field, so the list of uses
    // stays empty even where `can_close` is false.
    EXPECT_EQ(u["uses"], nlohmann::json::array()) << c.sql;
  }
  EXPECT_EQ(usage(4)["balance"], 0.0);
  EXPECT_EQ(usage(4)["name"], "Spare");
}

TEST_F(AccountUsageTest, ListsWhatStillHappensThisMonthOrLater) {
  // An end month is inclusive. "Gym done" and "Gym open" both end in June 2026, but only the first
  // has a June completion, so only the second still has something to come. "Ended" stopped in May
  // and "Off" is switched off. "Trial" starts in July and belongs to the scenario, whose label the
  // record must carry. The one-off transfer is completed in its only month, while the monthly one
  // goes on.
  exec(R"sql(
INSERT INTO bills (id, label, default_amount, start_month, end_month, pay_from_account_id) VALUES
  (1, 'Rent', 900, '2025-01-01', NULL, 1),
  (2, 'Gym done', 30, '2025-01-01', '2026-06-01', 1),
  (3, 'Gym open', 30, '2025-01-01', '2026-06-01', 1),
  (4, 'Ended', 30, '2025-01-01', '2026-05-01', 1),
  (5, 'Off', 30, '2025-01-01', NULL, 1);
UPDATE bills SET is_active = 0 WHERE id = 5;
INSERT INTO bills (id, label, default_amount, frequency, pay_anchor_date, start_month, end_month, pay_from_account_id)
  VALUES (6, 'Biweekly', 20, 'every_2_weeks', '2026-06-05', '2025-01-01', '2026-06-01', 1);
INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id, sandbox_session_id)
  VALUES (7, 'Trial', 10, '2026-07-01', 1, 1);
INSERT INTO event_completions (event_type, event_id, month) VALUES ('bill', 2, '2026-06-01');
INSERT INTO one_time_expenses (label, amount, planned_month, pay_from_account_id) VALUES
  ('Last month', 5, '2026-05-01', 1), ('This month', 6, '2026-06-01', 1);
INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month) VALUES
  (1, 'Once done', 1, 2, 'once', 'fixed', 50, '2026-06-01'),
  (2, 'Monthly', 2, 1, 'monthly', 'fixed', 50, '2025-01-01');
INSERT INTO event_completions (event_type, event_id, month) VALUES ('transfer', 1, '2026-06-01');
)sql");
  auto u = usage(1);
  // The arrays are compared as a whole, so order counts: bills, then one-time expenses, then
  // transfers. Only the one-time expense carries a month, and "Monthly" has the role "into"
  // because account 1 is its receiving side.
  nlohmann::json want = nlohmann::json::parse(R"([
    {"label": "Rent", "kind": "bill", "role": "paid_from", "month": null, "scenario": null},
    {"label": "Gym open", "kind": "bill", "role": "paid_from", "month": null, "scenario": null},
    {"label": "Biweekly", "kind": "bill", "role": "paid_from", "month": null, "scenario": null},
    {"label": "Trial", "kind": "bill", "role": "paid_from", "month": null, "scenario": "Move abroad"},
    {"label": "This month", "kind": "one_time_expense", "role": "paid_from", "month": "2026-06-01", "scenario": null},
    {"label": "Monthly", "kind": "transfer", "role": "into", "month": null, "scenario": null}
  ])");
  EXPECT_EQ(u["uses"], want);
  EXPECT_EQ(u["can_close"], false);
}

TEST_F(AccountUsageTest, ACardsOwnPaymentBillIsNoUseOfTheCardButIsOfAnyOtherAccount) {
  // "Visa payment" and "Odd" have the same shape, paying into the account that is also their
  // parent. They differ only in the account's type: 3 is a card, 4 a checking account. "Generated"
  // is left out for account 4 as well, since it was generated from that very account.
  exec(
      "INSERT INTO bills (label, default_amount, start_month, pay_to_account_id, parent_account_id) VALUES "
      "('Visa payment', 0, '2026-01-01', 3, 3), ('Odd', 0, '2026-01-01', 4, 4);"
      "INSERT INTO bills (label, default_amount, start_month, pay_to_account_id, is_auto_generated, "
      "auto_source_account_id) VALUES ('Generated', 0, '2026-01-01', 4, 1, 4);");
  EXPECT_EQ(usage(3)["uses"], nlohmann::json::array());
  auto uses = usage(4)["uses"];
  ASSERT_EQ(uses.size(), 1u) << uses.dump();
  EXPECT_EQ(uses[0]["label"], "Odd");
  EXPECT_EQ(uses[0]["role"], "paid_to");
}

// A card names the account that pays it whatever its payment bill: a bill
// switched on and still running is the use listed, else (ended, off or
// missing) the card itself is, closed or open (a closed card may be
// reopened).
TEST_F(AccountUsageTest, ACardPaidFromTheAccountIsAUseUnlessItsPaymentBillIs) {
  const nlohmann::json card = {
      {"label", "Visa"}, {"kind", "credit_card"}, {"role", "paid_from"}, {"month", nullptr}, {"scenario", nullptr}};
  const nlohmann::json bill = {
      {"label", "Visa payment"}, {"kind", "bill"}, {"role", "paid_from"}, {"month", nullptr}, {"scenario", nullptr}};
  struct Case {
    const char* sql;
    nlohmann::json uses;
  };
  exec("UPDATE accounts SET cc_payment_account_id = 4 WHERE id = 3");
  // The cases build on each other's rows, so their order matters. The bill is added, ended in May,
  // then given back an open end but switched off, and it stays off from there on. That is why the
  // last case expects no use at all: the card now names account 1, and the bill still naming
  // account 4 is off.
  for (const auto& c :
       {Case{"", nlohmann::json::array({card})},
        Case{"INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id, "
             "pay_to_account_id, parent_account_id) VALUES (1, 'Visa payment', 0, '2026-01-01', 4, 3, "
             "3)",
             nlohmann::json::array({bill})},
        Case{"UPDATE bills SET end_month = '2026-05-01' WHERE id = 1", nlohmann::json::array({card})},
        Case{"UPDATE bills SET end_month = NULL, is_active = 0 WHERE id = 1", nlohmann::json::array({card})},
        Case{"UPDATE accounts SET is_active = 0 WHERE id = 3", nlohmann::json::array({card})},
        Case{"UPDATE accounts SET cc_payment_account_id = 1 WHERE id = 3", nlohmann::json::array()}}) {
    if (*c.sql) exec(c.sql);
    EXPECT_EQ(usage(4)["uses"], c.uses) << c.sql;
    // Nothing else holds account 4 here, so whether it may close depends on the list of uses
    // alone.
    EXPECT_EQ(usage(4)["can_close"], c.uses.empty()) << c.sql;
  }
}

TEST_F(AccountUsageTest, AMissingAccountIsNotFound) {
  auto u = close_account::account_usage(conn_, 42, "2026-06");
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().text(), "invalid: account 42 not found");
}

class DeleteAccountTest : public AccountUsageTest {};

// Every occurrence of the id goes, so "[4,9,4]" becomes "[9]". An order left with no ids loses its
// row, which an empty `after` stands for, rather than being stored as "[]". In "[4, 9.0]" the
// second item is not an integer, so the text is kept as it was, the deleted id included.
TEST_F(DeleteAccountTest, RewritesOrDropsTheStoredPayoffOrder) {
  struct Case {
    const char* stored;
    std::vector<std::string> after;
  };
  for (const auto& c : {Case{"[4,9,4]", {"[9]"}}, Case{"[4]", {}}, Case{" [ 4 ] ", {}}, Case{"[4, 9.0]", {"[4, 9.0]"}},
                        Case{"[9]", {"[9]"}}}) {
    // The round before deleted account 4, so it is put back each time. The first round still finds
    // the seeded one, hence the REPLACE. The stored order is cleared because every case inserts it
    // under id 1.
    exec(
        "DELETE FROM strategy_config; INSERT OR REPLACE INTO accounts (id, name, type) VALUES (4, 'Spare', "
        "'checking');");
    exec(fmt::format("INSERT INTO strategy_config (id, attack_order, applied_at) VALUES (1, '{}', '2026-06-01')",
                     c.stored));
    auto r = close_account::delete_account(conn_, 4);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(rows("SELECT attack_order FROM strategy_config"), c.after) << c.stored;
  }
}

TEST_F(DeleteAccountTest, TakesItsBillsAndTransfersAndClearsOtherReferences) {
  // Bill 1 is generated from the card and bill 2 is owned by it, so both go. Bill 3 is merely paid
  // from the card, so it stays and loses its payer. Bill 4 and transfer 2 do not touch the card;
  // their change and completion show that the clean-up is limited to the items removed.
  exec(R"sql(
UPDATE accounts SET cc_payment_account_id = 1 WHERE id = 3;
INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id, pay_to_account_id,
                   is_auto_generated, auto_source_account_id, parent_account_id) VALUES
  (1, 'Generated', 0, '2026-01-01', 1, 3, 1, 3, NULL),
  (2, 'Owned', 0, '2026-01-01', 1, 3, 0, NULL, 3),
  (3, 'Paid from it', 10, '2026-01-01', 3, NULL, 0, NULL, NULL),
  (4, 'Other', 10, '2026-01-01', 1, NULL, 0, NULL, NULL);
INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value) VALUES
  ('bill', 2, '2026-07-01', 'set', 5), ('bill', 4, '2026-07-01', 'set', 5);
INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month)
  VALUES (1, 'To card', 1, 3, 'monthly', 'fixed', 50, '2025-01-01'),
         (2, 'Elsewhere', 1, 2, 'monthly', 'fixed', 50, '2025-01-01');
INSERT INTO event_completions (event_type, event_id, month) VALUES ('transfer', 1, '2026-05-01'),
  ('transfer', 2, '2026-05-01');
)sql");
  ASSERT_TRUE(close_account::delete_account(conn_, 3));
  EXPECT_EQ(rows("SELECT id, COALESCE(pay_from_account_id, 'NULL') FROM bills ORDER BY id"),
            (std::vector<std::string>{"3|NULL", "4|1"}));
  EXPECT_EQ(rows("SELECT item_id FROM amount_changes"), std::vector<std::string>{"4"});
  EXPECT_EQ(rows("SELECT id FROM transfers"), std::vector<std::string>{"2"});
  EXPECT_EQ(rows("SELECT event_id FROM event_completions"), std::vector<std::string>{"2"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE id = 3"), 0);

  // A second deletion is refused as not found, not passed over as already done.
  auto again = close_account::delete_account(conn_, 3);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "invalid: account 3 not found");
}

TEST_F(DeleteAccountTest, WorksOnAnInMemoryCopy) {
  exec("INSERT INTO strategy_config (id, attack_order, applied_at) VALUES (1, '[3,4]', '2026-06-01')");
  auto copy = sqlite::Connection::open("file:copy?mode=memory", sqlite::OpenMode::MemoryCopy);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(copy->backup_from(conn_));
  // SQLite keeps foreign key enforcement per connection, not in the database, so the backup does
  // not bring it along and the copy has to switch it on itself.
  ASSERT_TRUE(copy->exec("PRAGMA foreign_keys = ON"));
  ASSERT_TRUE(close_account::delete_account(*copy, 3));
  EXPECT_EQ(rows_of(*copy, "SELECT attack_order FROM strategy_config"), std::vector<std::string>{"[4]"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE id = 3"), 1) << "the live file is untouched";
}

TEST_F(DeleteAccountTest, ListsClosedAccountsOnly) {
  // By name or by id "Savings" would come before "Spare". Raising its sort order puts it last,
  // which shows that sort order is compared first.
  exec("UPDATE accounts SET is_active = 0 WHERE id IN (2, 4); UPDATE accounts SET sort_order = 1 WHERE id = 2");
  auto list = close_account::list_closed_accounts(conn_);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, nlohmann::json::parse(R"([{"id": 4, "name": "Spare", "type": "checking"},
                                            {"id": 2, "name": "Savings", "type": "savings"}])"));
}

}  // namespace
}  // namespace db::testing
