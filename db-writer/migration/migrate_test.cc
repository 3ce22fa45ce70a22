// The migrator's frame, the table rebuild and the foreign-key check, on real
// files.
#include <gtest/gtest.h>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"

namespace db {
namespace {

using testing::exec_ok;
using testing::int_of;
using testing::read_bytes;
using testing::rows_of;
using testing::TempDir;

// A file created fresh is already at kCurrentVersion, so run must return before it opens a
// transaction or touches the foreign-key setting. The test holds a transaction of its own with
// enforcement off, and checks that both are still as it left them.
TEST(MigrateRun, CurrentFileIsLeftAloneWithoutATransaction) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  ASSERT_TRUE(create_fresh_db(path, testing::kToday).has_value());
  auto conn = testing::open_plain(path);
  exec_ok(conn, "PRAGMA foreign_keys = 0");
  // Inside the caller's transaction a BEGIN would fail: none may be opened.
  exec_ok(conn, "BEGIN");
  EXPECT_TRUE(migrate::run(conn, testing::kToday).has_value());
  EXPECT_FALSE(conn.autocommit());
  exec_ok(conn, "COMMIT");
  EXPECT_EQ(int_of(conn, "PRAGMA foreign_keys"), 0);
}

// Two openers may both read an old version; the second must find the work
// done once it holds the write lock, and run no step again.
TEST(MigrateRun, StepsDoNotRunOnAFileUpgradedMeanwhile) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  ASSERT_TRUE(create_fresh_db(path, testing::kToday).has_value());
  const std::string before = read_bytes(path);
  auto conn = testing::open_plain(path);
  // The 0 plays the version an opener read too early; the file itself is already current. The
  // upgrade has to read user_version again under the lock and end its transaction without running
  // a step, or the bytes compared below would differ.
  EXPECT_TRUE(migrate::run_upgrade_steps(conn, 0, testing::kToday).has_value());
  EXPECT_TRUE(conn.autocommit());
  conn = sqlite::Connection();
  EXPECT_EQ(read_bytes(path), before);
}

// A version-7 file whose completions table carries a column the new shape
// has no place for: step 8 stops half-way, after it has already created
// tables, copied transfers and removed bills.
void write_v7_file_that_cannot_upgrade(const std::string& path) {
  testing::write_v7_file(path);
  auto c = testing::open_plain(path);
  // Transfer 1 has two existing accounts and a positive amount, so it is copied; bill 1 pays into
  // a savings account, so it is deleted together with its completion. The stop therefore hangs on
  // the note column alone, not on this row that fills it.
  exec_ok(c,
          "PRAGMA foreign_keys = 0;"
          "INSERT INTO accounts (id, name, type) VALUES (1, 'Checking', 'checking'), (2, 'Savings', 'savings');"
          "INSERT INTO one_time_transfers (id, label, amount, planned_month, from_account_id, to_account_id) "
          "  VALUES (1, 'Move', 10, '2025-01-01', 1, 2);"
          "INSERT INTO bills (id, label, default_amount, start_month, pay_to_account_id) "
          "  VALUES (1, 'To savings', 5, '2025-01-01', 2);"
          "ALTER TABLE event_completions ADD COLUMN note TEXT;"
          "INSERT INTO event_completions (event_type, event_id, month, note) VALUES ('bill', 1, '2025-01-01', 'x');");
}

TEST(MigrateRun, FailedStepLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  write_v7_file_that_cannot_upgrade(path);
  const std::string before = read_bytes(path);

  auto conn = testing::open_plain(path);
  ASSERT_EQ(int_of(conn, "PRAGMA foreign_keys"), 1);
  ::testing::internal::CaptureStderr();
  auto r = migrate::run(conn, testing::kToday);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(),
            "invalid: schema v8 upgrade stopped: event_completions.note has no place in the new table");
  // Only the bill is logged, since the copied transfer leaves no line. The text was printed before
  // the stop, and the rollback does not take it back.
  EXPECT_EQ(log,
            "schema v8: bill 1 \"To savings\" moved money between your own accounts; deleted (add it again on the "
            "Transfers page)\n");
  EXPECT_TRUE(conn.autocommit());
  EXPECT_EQ(int_of(conn, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(int_of(conn, "PRAGMA user_version"), 7);
  // Step 8 creates transfers before it reaches the completions, so a count of 0 shows that the
  // rollback undid new tables as well as deleted rows.
  EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('transfers', 'event_completions_v8')"), 0);
  EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM bills"), 1);
  conn = sqlite::Connection();
  EXPECT_EQ(read_bytes(path), before);

  // The write-open reports the same and keeps its safety copy of the old file.
  ::testing::internal::CaptureStderr();
  auto opened = open_rw(path, testing::kToday);
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().text(), r.error().text());
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_EQ(read_bytes(safety_copy_path(path)), before);
}

// Gives each test a small table whose ids, 3 and 9, leave gaps, so a copy that numbered rows
// afresh would show. Dropping the old table takes its index along, which is why a rebuild has to
// create it again.
class Rebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = testing::open_plain(dir_.file("t.db"));
    exec_ok(conn_,
            "CREATE TABLE things (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT, size INTEGER);"
            "CREATE INDEX idx_things_kind ON things (kind);"
            "INSERT INTO things (id, kind, size) VALUES (3, 'a', 1), (9, 'b', 2);");
  }
  TempDir dir_;
  sqlite::Connection conn_;
};

// Of two transforms for one column the first counts, so kind 'a' becomes 'A' and not 'ignored',
// and a transform for a column that does not exist is passed over. The column extra has no old
// counterpart and takes its default, which turns 3, 'a', 1 into 3|A|1|d.
TEST_F(Rebuild, CopiesEveryRowWithItsIdAndTheTransforms) {
  auto r = migrate::rebuild_table(
      conn_, "things", "_v8",
      "CREATE TABLE things_v8 (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, size INTEGER, "
      "extra TEXT DEFAULT 'd')",
      {{"kind", "upper(kind)"}, {"kind", "'ignored'"}, {"nowhere", "1"}},
      "CREATE INDEX idx_things_kind ON things (kind);");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(rows_of(conn_, "SELECT id, kind, size, extra FROM things ORDER BY id"),
            (std::vector<std::string>{"3|A|1|d", "9|B|2|d"}));
  EXPECT_EQ(int_of(conn_, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('things_v8', 'idx_things_kind')"), 1);
  exec_ok(conn_, "INSERT INTO things (kind) VALUES ('c')");
  EXPECT_EQ(conn_.last_insert_rowid(), 10);
}

TEST_F(Rebuild, RefusesAColumnWithoutAPlace) {
  // The version in the message comes from the suffix without its underscores: "__v7" gives v7.
  auto r = migrate::rebuild_table(conn_, "things", "__v7",
                                  "CREATE TABLE things__v7 (id INTEGER PRIMARY KEY, kind TEXT)", {}, "");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "invalid: schema v7 upgrade stopped: things.size has no place in the new table");
}

TEST_F(Rebuild, ProbesAnswerForPresentAndMissingTables) {
  EXPECT_EQ(migrate::table_exists(conn_, "things"), true);
  EXPECT_EQ(migrate::table_exists(conn_, "idx_things_kind"), false);
  EXPECT_EQ(migrate::table_columns(conn_, "things"), (std::vector<std::string>{"id", "kind", "size"}));
  // A missing table has no columns, which is an empty list and no error; counting its rows does
  // fail, as the SELECT cannot be prepared.
  EXPECT_EQ(migrate::table_columns(conn_, "no_such_table"), std::vector<std::string>{});
  EXPECT_EQ(migrate::count_rows(conn_, "things"), 2);
  EXPECT_FALSE(migrate::count_rows(conn_, "no_such_table").has_value());
  EXPECT_EQ(migrate::column_exists(conn_, "things", "size"), true);
  EXPECT_EQ(migrate::column_exists(conn_, "things", "Size"), false);
  EXPECT_EQ(table_has_column(conn_, "things", "kind"), true);
  EXPECT_EQ(table_has_column(conn_, "no_such_table", "kind"), false);
}

TEST(ForeignKeyCheck, ToleratesOldViolationsAndNamesTheFirstNewOne) {
  TempDir dir;
  auto conn = testing::open_plain(dir.file("t.db"));
  // Kid 2 points at parent 7, which is not there; with enforcement off SQLite accepts it, and it
  // stands for damage older than the upgrade.
  exec_ok(conn,
          "PRAGMA foreign_keys = 0;"
          "CREATE TABLE parents (id INTEGER PRIMARY KEY);"
          "CREATE TABLE kids (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parents (id));"
          "INSERT INTO parents VALUES (1);"
          "INSERT INTO kids VALUES (1, 1), (2, 7);");
  auto before = migrate::foreign_key_violations(conn);
  ASSERT_TRUE(before.has_value());
  ASSERT_EQ(before->size(), 1u);
  EXPECT_EQ(before->front(), (migrate::ForeignKeyViolation{"kids", 2, "parents"}));
  EXPECT_TRUE(migrate::check_no_new_violations(*before, *before, "v8").has_value());

  // Now kid 1 is orphaned too, so the second list holds rows 1 and 2. Row 2 was in the first list
  // and is tolerated, which leaves row 1 to be named.
  exec_ok(conn, "DELETE FROM parents WHERE id = 1");
  auto after = migrate::foreign_key_violations(conn);
  ASSERT_TRUE(after.has_value());
  auto r = migrate::check_no_new_violations(*before, *after, "v8");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(),
            "invalid: schema v8 upgrade stopped: a row in kids would point at a missing parents (row 1)");
}

}  // namespace
}  // namespace db
