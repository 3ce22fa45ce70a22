/*
 * Runs the shared transaction wrapper, existence check and row read-back against a real SQLite
 * file, and checks the exact text of the not-found messages. The fixture gives each of its tests a
 * new temporary directory holding one empty bills table, so no rows carry over between tests. The
 * transaction tests pass a lambda to in_transaction, then look at the returned result, at the rows
 * left behind and at whether the connection is back in autocommit mode. The last test adds a
 * second connection and a thread to make two writers overlap.
 */
#include "db-writer/write_frame.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace db {
namespace {

class WriteFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/merivane-frame-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    auto c = sqlite::Connection::open((dir_ / "f.db").string(), sqlite::OpenMode::Create);
    ASSERT_TRUE(c);
    conn_ = std::move(*c);
    ASSERT_TRUE(
        conn_.exec("CREATE TABLE bills (id INTEGER PRIMARY KEY, label TEXT, amount REAL, is_active INTEGER,"
                   " notes TEXT, kind TEXT)"));
  }
  void TearDown() override {
    // The member would otherwise outlive this function, so it is replaced with an empty connection
    // before the directory holding its database is deleted.
    conn_ = sqlite::Connection{};
    std::filesystem::remove_all(dir_);
  }
  // A failed query gives -1, which no real row count can equal, so it can't pass for an empty
  // table.
  std::int64_t count() { return conn_.query_int("SELECT count(*) FROM bills").value_or(-1); }

  std::filesystem::path dir_;
  sqlite::Connection conn_;
};

TEST(RowKind, NotFoundTextsAreSpelledAsTheFrontEndMatchesThem) {
  // The spelling is mixed, with spaces in "bill schedule entry" but underscores in
  // "income_stream", so each text is written out in full instead of being built from a rule.
  const std::pair<RowKind, const char*> cases[] = {
      {RowKind::Bill, "bill 3 not found"},
      {RowKind::BillScheduleEntry, "bill schedule entry 3 not found"},
      {RowKind::Account, "account 3 not found"},
      {RowKind::IncomeStream, "income_stream 3 not found"},
      {RowKind::IncomeAdjustment, "income_adjustment 3 not found"},
      {RowKind::OneTimeIncome, "one_time_income 3 not found"},
      {RowKind::OneTimeExpenses, "one_time_expenses 3 not found"},
      {RowKind::Transfer, "transfer 3 not found"},
      {RowKind::Scenario, "scenario 3 not found"},
      {RowKind::ScenarioSwitch, "scenario_switch 3 not found"},
      {RowKind::SandboxSession, "sandbox_session 3 not found"},
      {RowKind::Chart, "chart 3 not found"},
      {RowKind::Milestone, "milestone 3 not found"},
  };
  for (auto [kind, text] : cases) {
    auto e = not_found(kind, 3);
    EXPECT_TRUE(e.is_invalid());
    EXPECT_EQ(e.text(), std::string("invalid: ") + text);
  }
}

TEST_F(WriteFrame, ExistenceCheckTurnsEveryFailureIntoNotFound) {
  ASSERT_TRUE(conn_.exec("INSERT INTO bills (id, label) VALUES (1, 'Rent')"));
  EXPECT_TRUE(check_exists(conn_, "SELECT id FROM bills WHERE id = ?1", RowKind::Bill, 1));
  EXPECT_EQ(check_exists(conn_, "SELECT id FROM bills WHERE id = ?1", RowKind::Bill, 2).error().text(),
            "invalid: bill 2 not found");
  // A statement that cannot even be prepared reads the same.
  EXPECT_EQ(check_exists(conn_, "SELECT id FROM no_such_table WHERE id = ?1", RowKind::Bill, 1).error().text(),
            "invalid: bill 1 not found");
}

TEST_F(WriteFrame, RowRecordKeepsStorageClassesAndNullsWhatIsNotFinite) {
  // 9e999 is too large for a double, so SQLite stores infinity. JSON has no number for that, and
  // the record is expected to hold null, just as it does for the NULL notes.
  ASSERT_TRUE(
      conn_.exec("INSERT INTO bills (id, label, amount, is_active, notes) VALUES (1, 'Rent', 9e999, 1, NULL);"
                 "INSERT INTO bills (id, label, amount, is_active) VALUES (2, 'Gym', 12.5, 0)"));
  // The alias decides the key: notes comes back as "memo".
  auto rent = read_row_record(conn_, "SELECT id, label, amount, is_active, notes AS memo FROM bills WHERE id = ?1",
                              {std::int64_t{1}}, RowKind::Bill, 1);
  ASSERT_TRUE(rent);
  EXPECT_EQ(*rent, nlohmann::json::parse(R"({"id":1,"label":"Rent","amount":null,"is_active":1,"memo":null})"));
  auto gym =
      read_row_record(conn_, "SELECT amount, is_active FROM bills WHERE id = ?1", {std::int64_t{2}}, RowKind::Bill, 2);
  EXPECT_EQ(*gym, nlohmann::json::parse(R"({"amount":12.5,"is_active":0})"));
  // The 9 in braces is bound to ?1 and finds the row, while the last argument supplies the number
  // for the message.
  EXPECT_EQ(
      read_row_record(conn_, "SELECT id FROM bills WHERE id = ?1", {std::int64_t{9}}, RowKind::Bill, 9).error().text(),
      "invalid: bill 9 not found");
}

TEST_F(WriteFrame, AFailedReadBackUndoesTheWrite) {
  // Row 5 is inserted but row 6 is read back, so the body fails after a successful write. No
  // COMMIT is then run, and the rollback has to remove row 5.
  auto r = in_transaction(conn_, [&]() -> WriteResult<nlohmann::json> {
    if (auto ins = conn_.exec("INSERT INTO bills (id, label) VALUES (5, 'Phone')"); !ins) {
      return std::unexpected(WriteError::sqlite(ins.error()));
    }
    return read_row_record(conn_, "SELECT id FROM bills WHERE id = ?1", {std::int64_t{6}}, RowKind::Bill, 6);
  });
  EXPECT_EQ(r.error().text(), "invalid: bill 6 not found");
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(conn_.autocommit());

  // Reusing id 5 also shows that the first insert is gone, since a leftover row would break the
  // primary key.
  auto ok = in_transaction(conn_, [&]() -> WriteResult<void> {
    return from_sqlite(conn_.exec("INSERT INTO bills (id, label) VALUES (5, 'Phone')"));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(conn_.autocommit());
}

TEST_F(WriteFrame, ACommitThatFailsLeavesTheFileUnchanged) {
  // A deferred foreign-key violation makes the COMMIT itself fail.
  ASSERT_TRUE(
      conn_.exec("PRAGMA foreign_keys = ON; CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                 "CREATE TABLE child (pid INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)"));
  // The insert itself succeeds although no parent 42 exists, because the deferred key is checked
  // at COMMIT. SQLite keeps the transaction open after such a failure, so the rollback step must
  // still run for the count to be 0 and autocommit to return.
  auto r = in_transaction(
      conn_, [&]() -> WriteResult<void> { return from_sqlite(conn_.exec("INSERT INTO child (pid) VALUES (42)")); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "invalid: something this change names no longer exists");
  EXPECT_EQ(conn_.query_int("SELECT count(*) FROM child").value_or(-1), 0);
  EXPECT_TRUE(conn_.autocommit());
}

// A writer that reads before it writes (an existence check, then the row)
// must wait for another writer's transaction like any other, not fail at
// once: a read taken inside a transaction cannot be promoted to a write
// while the other writer holds its reserved lock, and SQLite does not wait
// for that promotion.
TEST_F(WriteFrame, AWriterWaitsForAnotherWritersTransactionInsteadOfFailing) {
  auto other = sqlite::Connection::open((dir_ / "f.db").string(), sqlite::OpenMode::ReadWrite);
  ASSERT_TRUE(other);
  // The write lock is taken here, before the thread starts, so the other writer already holds it
  // when the transaction below begins.
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; INSERT INTO bills (id, label) VALUES (1, 'Rent')"));
  std::thread release([&] {
    // This pause has to stay shorter than the busy timeout of conn_, or the waiting writer would
    // give up with a locked error.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(other->exec("COMMIT"));
  });
  auto r = in_transaction(conn_, [&]() -> WriteResult<void> {
    auto before = conn_.query_int("SELECT count(*) FROM bills");
    if (!before) return std::unexpected(WriteError::sqlite(before.error()));
    if (auto w = conn_.exec("INSERT INTO bills (id, label) VALUES (2, 'Water')"); !w) {
      return std::unexpected(WriteError::sqlite(w.error()));
    }
    return {};
  });
  // Joined before the assertion, because a failing ASSERT returns from the test and destroying a
  // thread that is still joinable ends the whole process.
  release.join();
  ASSERT_TRUE(r) << r.error().text();
  // One row comes from each writer: Rent from the other connection and Water from this one.
  EXPECT_EQ(count(), 2);
}

}  // namespace
}  // namespace db
