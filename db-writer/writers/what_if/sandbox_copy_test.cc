/*
 * Tests copying and deleting a what-if session on a plan database seeded with two sessions. The
 * fixture fills conn_ and reads tables back as JSON; the tests check which items the copied
 * changes name, that a copy failing halfway is undone whole, and that a delete on an in-memory
 * backup leaves the source database as it was.
 */
#include <gtest/gtest.h>

#include "db-loader/db_loader.h"
#include "db-writer/db_test_support.h"

namespace {

using nlohmann::json;

// Session 1 owns stream 10 and bill 20, each with a change of its own; it
// also cuts off live stream 1 and changes stream 30 of session 2.
class SandboxCopy : public db::testing::FreshPlanFile {
 protected:
  // Transfer 40 is what makes the failure test work: without a transfer in session 1 the copy
  // would insert none, and the trigger on that table would never fire.
  void SetUp() override {
    FreshPlanFile::SetUp();
    ASSERT_TRUE(conn_.exec(R"(
      INSERT INTO accounts (id, name, type, current_balance) VALUES (1, 'Checking', 'checking', 0),
                                                                   (2, 'Savings', 'savings', 0);
      INSERT INTO sandbox_sessions (id, label) VALUES (1, 'Source'), (2, 'Third');
      INSERT INTO income_streams (id, scenario_id, label, amount, start_month, sandbox_session_id) VALUES
        (1, 1, 'Live', 1, '2026-01-01', NULL), (10, 1, 'Own', 1, '2026-01-01', 1), (30, 1, 'Theirs', 1, '2026-01-01', 2);
      INSERT INTO bills (id, label, default_amount, start_month, sandbox_session_id) VALUES (20, 'Own', 1, '2026-01-01', 1);
      INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, sandbox_session_id) VALUES
        ('income', 10, '2026-03-01', 'set', 5, 1), ('bill', 20, '2026-03-01', 'set', 6, 1),
        ('income', 1, '2026-04-01', 'ends', NULL, 1), ('income', 30, '2026-05-01', 'set', 7, 1);
      INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month,
                             sandbox_session_id) VALUES (40, 'Move', 1, 2, 'monthly', 'fixed', 10, '2026-01-01', 1);
    )"));
  }

  // ASSERT macros need a void function, so a failed query is recorded with EXPECT and the caller
  // goes on with a null value.
  json rows(const std::string& sql) {
    auto r = loader::query_rows_json(conn_, sql, {});
    EXPECT_TRUE(r) << sql;
    return r ? *r : json();
  }

  std::string all_rows() {
    std::string out;
    for (const auto& t : rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                              "ORDER BY name")) {
      out += rows("SELECT * FROM \"" + t["name"].get<std::string>() + "\" ORDER BY rowid").dump() + "\n";
    }
    return out;
  }
};

TEST_F(SandboxCopy, ChangesOfTheSourcesOwnItemsNameTheCopies) {
  auto copy = sandboxes::duplicate_sandbox(conn_, 1, {"Copy", std::nullopt, std::nullopt, 0});
  ASSERT_TRUE(copy) << copy.error().text();
  const std::int64_t c = (*copy)["id"];
  // copy_table inserts in the source's rowid order, so sorting by id gives the seeded order:
  // stream 10, bill 20, stream 1, stream 30.
  const json items = rows(
      "SELECT item_type, item_id, i.label AS stream, b.label AS bill FROM amount_changes a "
      "LEFT JOIN income_streams i ON a.item_type = 'income' AND i.id = a.item_id "
      "LEFT JOIN bills b ON a.item_type = 'bill' AND b.id = a.item_id "
      "WHERE a.sandbox_session_id = " +
      std::to_string(c) + " ORDER BY a.id");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_NE(items[0]["item_id"], 10);
  EXPECT_EQ(rows("SELECT sandbox_session_id FROM income_streams WHERE id = " +
                 items[0]["item_id"].dump())[0]["sandbox_session_id"],
            c);
  EXPECT_EQ(
      rows("SELECT sandbox_session_id FROM bills WHERE id = " + items[1]["item_id"].dump())[0]["sandbox_session_id"],
      c);
  // Only stream 10 was copied, so ids 1 and 30 are not in the id map; copied_id gives null and
  // COALESCE keeps the stored id.
  EXPECT_EQ(items[2]["item_id"], 1) << "a live stream keeps its id";
  EXPECT_EQ(items[3]["item_id"], 30) << "another session's stream keeps its id";
}

TEST_F(SandboxCopy, AFailedCopyLeavesNothingBehind) {
  const std::string before = all_rows();
  // The transfers come after the streams and bills, copied by then.
  ASSERT_TRUE(
      conn_.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON transfers BEGIN SELECT RAISE(ABORT, 'full'); END"));
  auto copy = sandboxes::duplicate_sandbox(conn_, 1, {"Copy", std::nullopt, std::nullopt, 0});
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().text(), "sqlite: full");
  // RAISE(ABORT) undoes only the failing insert and leaves the transaction open, so autocommit is
  // back only if the whole copy was rolled back.
  EXPECT_TRUE(conn_.autocommit());
  EXPECT_EQ(all_rows(), before);
}

// The delete preview runs deletes on an in-memory copy of the file.
TEST_F(SandboxCopy, DeletesWorkOnAnInMemoryCopy) {
  auto memory = sqlite::Connection::open(":memory:", sqlite::OpenMode::MemoryCopy);
  ASSERT_TRUE(memory);
  ASSERT_TRUE(memory->backup_from(conn_));
  // This setting belongs to the connection and does not come over with the backup; it must be set
  // before delete_sandbox opens its transaction, inside which SQLite ignores it.
  ASSERT_TRUE(memory->exec("PRAGMA foreign_keys = ON"));
  const std::string before = all_rows();
  ASSERT_TRUE(sandboxes::delete_sandbox(*memory, 1));
  // The fallback of -1 makes a failed query fail the check instead of passing as a count of 0.
  EXPECT_EQ(memory->query_int("SELECT COUNT(*) FROM income_streams WHERE sandbox_session_id = 1").value_or(-1), 0);
  EXPECT_EQ(memory->query_int("SELECT COUNT(*) FROM amount_changes WHERE sandbox_session_id = 1").value_or(-1), 0);
  EXPECT_EQ(memory->query_int("SELECT COUNT(*) FROM sandbox_sessions").value_or(-1), 1);
  EXPECT_EQ(all_rows(), before);
}

}  // namespace
