// Step 8 on a realistic version-7 household: what is copied, filled in,
// skipped and removed, row by row, and the lines it leaves on standard error.
#include <gtest/gtest.h>

#include <filesystem>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"

namespace db {
namespace {

using testing::exec_ok;
using testing::int_of;
using testing::rows_of;
using testing::TempDir;
using Rows = std::vector<std::string>;

// Every test repeats the whole upgrade on a file of its own: SetUp does the one open_rw call that
// migrates it, and the tests then judge only what that left in conn_ and log_.
class StepEight : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_v7_plan(path_);
    // A private plan, so the log holds the upgrade's own lines only.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::testing::internal::CaptureStderr();
    // The steps run inside this call, so the capture has to start before it and end right after
    // it.
    auto c = open_rw(path_, testing::kToday);
    // Taken before the assertion, because a failed open leaves SetUp there, and a capture still
    // active would make the next CaptureStderr abort.
    log_ = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(c.has_value()) << c.error().text();
    conn_ = std::move(*c);
  }
  // Member order matters: path_ is built from dir_, and destruction runs in reverse, so conn_ goes
  // before the directory object does.
  TempDir dir_;
  std::string path_ = dir_.file("plan.db");
  std::string log_;
  sqlite::Connection conn_;
};

TEST_F(StepEight, CopiesOneTimeTransfersAndFillsInTheFromAccount) {
  EXPECT_EQ(int_of(conn_, "PRAGMA user_version"), 8);
  // A one-time transfer becomes a 'once' transfer whose start and end month are the same. Ids are
  // kept, and the gap from 4 to 8 is the skipped rows. Rows 2 and 3 had no From account: both get
  // account 6 and a sentence in notes, which in row 3 follows the user's own text on a new line.
  EXPECT_EQ(rows_of(conn_,
                    "SELECT id, label, from_account_id, to_account_id, frequency, amount_mode, amount, keep_at_least, "
                    "start_month, end_month, stop_after_total, moved_before, notes, sandbox_session_id, created_at, "
                    "updated_at FROM transfers ORDER BY id"),
            (Rows{
                "1|Move to savings|1|2|once|fixed|500|NULL|2025-03-01|2025-03-01|NULL|0|NULL|NULL|2024-11-02|NULL",
                "2|No from|6|2|once|fixed|200|NULL|2025-04-01|2025-04-01|NULL|0|"
                "From account set to Brokerage by the 1.3.8 update.|NULL|2024-11-03|NULL",
                "3|No from, noted|6|2|once|fixed|100|NULL|2025-05-01|2025-05-01|NULL|0|"
                "keep this\nFrom account set to Brokerage by the 1.3.8 update.|NULL|2024-11-04|NULL",
                "9|Sandbox move|1|6|once|fixed|75|NULL|2025-06-01|2025-06-01|NULL|0|try|1|2024-11-10|NULL",
            }));
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM transfer_changes"), 0);
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'one_time_transfers'"), 0);
}

TEST_F(StepEight, RemovesOwnAccountBillsWithWhatHangsOffThem) {
  // Bills 3 and 4 go; the payments labelled Visa and HELOC must survive, so paying toward an
  // account is not by itself a reason for removal.
  EXPECT_EQ(rows_of(conn_, "SELECT id, label FROM bills ORDER BY id"),
            (Rows{"1|Rent", "2|Visa payment", "5|HELOC payment"}));
  EXPECT_EQ(rows_of(conn_, "SELECT item_type, item_id FROM amount_changes ORDER BY id"), (Rows{"bill|1", "income|1"}));
  EXPECT_EQ(rows_of(conn_, "SELECT bill_id FROM spending_entries"), (Rows{"1"}));
  EXPECT_EQ(rows_of(conn_, "SELECT bill_id FROM monthly_overrides"), (Rows{"1"}));
  EXPECT_EQ(rows_of(conn_, "SELECT bill_id FROM bill_amount_schedule"), (Rows{"1"}));
  // Unlike the rows checked above, a snapshot is expected to stay, with no bill named in it.
  EXPECT_EQ(rows_of(conn_, "SELECT id, bill_id FROM cc_cycle_snapshots"), (Rows{"1|NULL"}));
}

TEST_F(StepEight, RebuildsCompletionsAndDropsTheSkippedOnes) {
  // Completion 4 can point at transfer 1 under the new 'transfer' type because the copied
  // transfers keep their ids. The gap at 2 is a dropped completion.
  EXPECT_EQ(rows_of(conn_,
                    "SELECT id, event_type, event_id, month, occurrence, amount, completed_at "
                    "FROM event_completions ORDER BY id"),
            (Rows{
                "1|bill|1|2025-01-01|0|NULL|2025-01-03 10:00:00",
                "3|income|1|2025-01-01|0|NULL|2025-01-03 10:00:02",
                "4|transfer|1|2025-03-01|0|NULL|2025-03-03 10:00:03",
            }))
      << "the completion ids keep their values; only kept rows remain";
  // The table itself has to refuse the old type name, so no later writer can store a completion
  // under it.
  EXPECT_FALSE(conn_
                   .exec("INSERT INTO event_completions (event_type, event_id, month) "
                         "VALUES ('one_time_transfer', 1, '2025-04-01')")
                   .has_value());
  // The new type is accepted along with an amount. Transfer 2 in April repeats no kept row, so a
  // uniqueness rule cannot make this insert fail.
  exec_ok(
      conn_,
      "INSERT INTO event_completions (event_type, event_id, month, amount) VALUES ('transfer', 2, '2025-04-01', 200)");
}

TEST_F(StepEight, WritesOneLinePerSkippedTransferAndRemovedBill) {
  // The text is compared whole, so an extra line or another order fails too: transfers by id
  // first, then bills. Transfers 2 and 3 are absent because a filled-in From account is recorded
  // in their notes, not here.
  EXPECT_EQ(log_,
            "schema v8: one-time transfer 4 \"Zero\" not copied: its amount is $0 or less\n"
            "schema v8: one-time transfer 5 \"No to\" not copied: it has no To account\n"
            "schema v8: one-time transfer 6 \"Same\" not copied: From and To are the same account\n"
            "schema v8: one-time transfer 7 \"Gone account\" not copied: one of its accounts no longer exists\n"
            "schema v8: one-time transfer 8 \"Gone sandbox\" not copied: its Zareruz scenario no longer exists\n"
            "schema v8: bill 3 \"Savings deposit\" moved money between your own accounts; deleted (add it again on "
            "the Transfers page)\n"
            "schema v8: bill 4 \"Invest in sandbox\" moved money between your own accounts; deleted (add it again on "
            "the Transfers page)\n");
}

TEST_F(StepEight, LeavesAFileWithoutForeignKeyProblemsThatOpensQuietly) {
  EXPECT_EQ(rows_of(conn_, "PRAGMA integrity_check"), (Rows{"ok"}));
  EXPECT_EQ(rows_of(conn_, "PRAGMA foreign_key_check"), Rows{});
  // This setting belongs to the connection, not the file, so it shows that open_rw hands back a
  // connection that enforces foreign keys.
  EXPECT_EQ(int_of(conn_, "PRAGMA foreign_keys"), 1);
  // Lets go of the upgraded connection first, so the second open depends on the file alone.
  conn_ = sqlite::Connection();
  ::testing::internal::CaptureStderr();
  auto again = open_rw(path_, testing::kToday);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(again.has_value());
}

// Which account stands in for a missing From account.
TEST(StepEightDefaultFrom, FallsBackFromTheSettingToCheckingToAnyActiveAccount) {
  // setup is SQL run on top of the shared rows; want_from is the expected "id|name" of the From
  // account, or empty when the transfer must be skipped.
  struct Case {
    const char* setup;
    const char* want_from;
  };
  // Account 5 is an inactive checking account, so it must lose both as the default and, in the
  // third case, as the checking fallback: with 1 switched off too, the choice falls to 2.
  const Case cases[] = {
      {"UPDATE user_settings SET default_account_id = 2;", "2|Savings"},
      {"UPDATE user_settings SET default_account_id = 5;", "1|Checking"},  // inactive default
      {"UPDATE accounts SET is_active = 0 WHERE id = 1;", "2|Savings"},    // no active checking
      {"UPDATE accounts SET is_active = 0;", ""},                          // none at all: skipped
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("plan.db");
    testing::write_v7_file(path);
    {
      auto conn = testing::open_plain(path);
      // The transfer is inserted without a From account, which is the gap the upgrade has to fill.
      exec_ok(conn,
              "PRAGMA foreign_keys = 0;"
              "INSERT INTO accounts (id, name, type, is_active) VALUES (1, 'Checking', 'checking', 1),"
              "  (2, 'Savings', 'savings', 1), (3, 'Visa', 'credit_card', 1), (5, 'Old', 'checking', 0);"
              "INSERT INTO one_time_transfers (id, label, amount, planned_month, to_account_id) "
              "  VALUES (1, 'Pay card', 10, '2025-01-01', 3);");
      exec_ok(conn, c.setup);
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::testing::internal::CaptureStderr();
    auto conn = open_rw(path, testing::kToday);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(conn.has_value()) << conn.error().text();
    auto got =
        rows_of(*conn, "SELECT t.from_account_id, a.name FROM transfers t JOIN accounts a ON a.id = t.from_account_id");
    // The empty case needs its own branch: Rows{""} would be one empty string, while a skipped
    // transfer gives no row at all.
    if (*c.want_from == '\0') {
      EXPECT_EQ(got, Rows{}) << c.setup;
      EXPECT_EQ(log, "schema v8: one-time transfer 1 \"Pay card\" not copied: it has no From account\n");
    } else {
      EXPECT_EQ(got, Rows{c.want_from}) << c.setup;
      EXPECT_EQ(log, "");
    }
  }
}

TEST(StepEightNewerFile, IsRefusedWithNothingWritten) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  ASSERT_TRUE(create_fresh_db(path, testing::kToday).has_value());
  {
    auto c = testing::open_plain(path);
    exec_ok(c, "PRAGMA user_version = 9");
  }
  // Read once the plain connection's scope has ended and just before the open, so any difference
  // later comes from open_rw.
  const std::string before = testing::read_bytes(path);
  auto r = open_rw(path, testing::kToday);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(),
            "This database (schema v9) is newer than this version of Merivane supports (schema v8) — update the app "
            "before opening it.");
  EXPECT_EQ(testing::read_bytes(path), before);
  // The refusal must also come before a safety copy is made.
  EXPECT_FALSE(std::filesystem::exists(safety_copy_path(path)));
}

}  // namespace
}  // namespace db
