/*
 * Exercises the opening of a plan database: which schema versions are let in, what the user is
 * told otherwise, and what a connection may see or change. Most tests build a temporary file, set
 * its `user_version` where that matters, open it through `open_plan_readonly` or
 * `open_plan_snapshot`, and check the error or the data read back. Some look at the directory
 * afterwards too, because a refused open must leave no trace there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "db-loader/db_loader.h"
#include "db-loader/test_support.h"

namespace loader {
namespace {

using testing::TempPlan;

// Shared by the table of texts and the test on a real old file, so the formatter and an actual
// open must give the same words. The version numbers are part of the text and move with the
// supported schema.
const std::string kTooOld7 =
    "Merivane could not update your data to this version's format (from v7 to v8), so it will not show numbers "
    "that could be wrong. Your data has not been changed. Close Merivane and open it again. If this message comes "
    "back, there may not be enough free space on the disk for the safety copy Merivane makes before an update.";

TEST(LoaderErrorText, EveryKindHasItsText) {
  struct Case {
    LoaderError error;
    std::string text;
  };
  // The SQLite code 5 does not appear in the expected text, only the message does. The schema
  // errors take the found version first and the supported one second.
  const Case cases[] = {
      {LoaderError::sqlite(sqlite::Error{"database is locked", 5}), "sqlite: database is locked"},
      {LoaderError::month_parse("trailing input"), "month parse: trailing input"},
      {LoaderError::no_baseline(), "no baseline scenario found (set is_baseline = 1 on one scenario)"},
      {LoaderError::schema_too_new(9, 8),
       "This database (schema v9) is newer than this version of Merivane supports (schema v8) — update the app "
       "before opening it."},
      {LoaderError::schema_too_old(7, 8), kTooOld7},
  };
  for (const auto& c : cases) EXPECT_EQ(loader_error_text(c.error), c.text);
}

TEST(OpenPlanReadonly, AcceptsExactlyVersionEight) {
  struct Case {
    std::int64_t version;
    std::optional<LoaderError::Kind> kind;
  };
  // An empty kind means that the open must succeed. Version 0 is what SQLite reports for a file
  // that never had one set, and -3 shows that the stored number is compared as signed.
  const Case cases[] = {
      {8, std::nullopt},
      {7, LoaderError::Kind::SchemaTooOld},
      {0, LoaderError::Kind::SchemaTooOld},
      {-3, LoaderError::Kind::SchemaTooOld},
      {9, LoaderError::Kind::SchemaTooNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    TempPlan plan;
    plan.exec("CREATE TABLE t (x); PRAGMA user_version = " + std::to_string(c.version));
    auto conn = open_plan_readonly(plan.path());
    if (!c.kind) {
      EXPECT_TRUE(conn.has_value());
      continue;
    }
    // Fatal, because the lines below call `error()`, which is only valid when the result holds no
    // value.
    ASSERT_FALSE(conn.has_value());
    EXPECT_EQ(conn.error().kind, *c.kind);
    EXPECT_EQ(conn.error().found, c.version);
    EXPECT_EQ(conn.error().expected, 8);
    if (c.version == 9) {
      EXPECT_EQ(loader_error_text(conn.error()),
                "This database (schema v9) is newer than this version of Merivane supports (schema v8) — update "
                "the app before opening it.");
    }
  }
}

TEST(OpenPlanReadonly, OldFileIsLeftAsItWas) {
  TempPlan plan;
  plan.exec("CREATE TABLE t (x); PRAGMA user_version = 7");
  // Comparing whole contents catches any write to the file, not just a changed version number.
  auto before = testing::read_file(plan.path());
  auto conn = open_plan_readonly(plan.path());
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(loader_error_text(conn.error()), kTooOld7);
  EXPECT_EQ(testing::read_file(plan.path()), before);
  EXPECT_FALSE(std::filesystem::exists(plan.path() + ".pre-migration.bak"));
}

TEST(OpenPlanReadonly, MissingFileNamesThePathAndCreatesNothing) {
  TempPlan plan;
  std::string path = (plan.dir() / "absent.db").string();
  auto conn = open_plan_readonly(path);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind, LoaderError::Kind::Sqlite);
  auto text = loader_error_text(conn.error());
  EXPECT_TRUE(text.starts_with("sqlite: ")) << text;
  EXPECT_NE(text.find(path), std::string::npos) << text;
  // SQLite creates a missing file when its open flags allow it, so a mistyped path could otherwise
  // leave an empty database behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OpenPlanReadonly, NotADatabaseIsAnSqliteError) {
  TempPlan plan;
  {
    // The inner scope closes the stream, so the text is on disk before the open.
    std::ofstream out(plan.path());
    out << "this is not a database file, only some words that fill the header and more";
  }
  // SQLite reads the header lazily and can open such a file without complaint. The error has to
  // come from a first read made before the connection is handed out.
  auto conn = open_plan_readonly(plan.path());
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind, LoaderError::Kind::Sqlite);
}

// A writer stopped in the middle of a commit: some of its pages are already
// in the file, the originals in the journal beside it. Copying the pair while
// the transaction is open leaves exactly what a sudden stop would.
TEST(OpenPlanReadonly, PlaysBackTheJournalOfAWriterStoppedMidCommit) {
  auto plan = TempPlan::with_schema();
  const std::string committed = testing::read_file(plan->path());
  const std::string torn = (plan->dir() / "torn.db").string();
  {
    auto writer = sqlite::Connection::open(plan->path(), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(writer.has_value());
    // A tiny page cache makes the writer spill changed pages into the file
    // before its commit.
    ASSERT_TRUE(writer
                    ->exec("PRAGMA cache_size = 2; BEGIN; UPDATE user_settings SET projection_end_year = 2099; "
                           "CREATE TABLE filler (x); INSERT INTO filler WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < 400) SELECT randomblob(600) FROM n")
                    .has_value());
    ASSERT_TRUE(std::filesystem::exists(plan->path() + "-journal"));
    // Both copies are made before the rollback, which would restore the pages and end the journal.
    // SQLite finds a journal by its name, so the copy's must be `torn` plus "-journal".
    std::filesystem::copy_file(plan->path(), torn);
    std::filesystem::copy_file(plan->path() + "-journal", torn + "-journal");
    ASSERT_TRUE(writer->exec("ROLLBACK").has_value());
  }
  // Guards the test itself: without spilled pages there would be nothing to play back, and the
  // checks below would prove little. The 400 rows of 600 bytes, about 240 KB, are far more than a
  // two-page cache holds.
  ASSERT_NE(testing::read_file(torn), committed) << "the writer had written nothing into the file yet";

  auto conn = open_plan_readonly(torn);
  ASSERT_TRUE(conn.has_value()) << loader_error_text(conn.error());
  auto year = read_projection_end_year(*conn);
  ASSERT_TRUE(year.has_value()) << loader_error_text(year.error());
  EXPECT_EQ(*year, 2066) << "the reader saw the stopped writer's change";
  // A count of 0 passes. A query that fails becomes 1 and fails the test instead of looking like a
  // missing table.
  EXPECT_FALSE(conn->query_int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'filler'").value_or(1));
  // The journal is gone only if it was really played back and finished, not just ignored.
  EXPECT_FALSE(std::filesystem::exists(torn + "-journal"));
}

TEST(OpenPlanReadonly, ConnectionCannotWrite) {
  auto plan = TempPlan::with_schema();
  auto conn = open_plan_readonly(plan->path());
  ASSERT_TRUE(conn.has_value());
  EXPECT_FALSE(conn->exec("DELETE FROM scenarios").has_value());
}

// The projection reads the settings and the whole plan through one snapshot:
// a writer cannot slip a change in between two of its statements.
TEST(OpenPlanSnapshot, KeepsItsReadTransactionUntilClosed) {
  auto plan = TempPlan::with_schema();
  auto writer = sqlite::Connection::open(plan->path(), sqlite::OpenMode::ReadWrite);
  ASSERT_TRUE(writer.has_value());
  // Without a wait, the blocked write below fails at once instead of retrying.
  ASSERT_TRUE(writer->exec("PRAGMA busy_timeout = 0").has_value());
  auto write = [&] { return writer->exec("UPDATE user_settings SET projection_end_year = 2070"); };
  {
    // The inner scope sets the reader's lifetime; the write after it must succeed only because
    // this connection has closed.
    auto conn = open_plan_snapshot(plan->path());
    ASSERT_TRUE(conn.has_value()) << loader_error_text(conn.error());
    EXPECT_FALSE(conn->autocommit());
    EXPECT_EQ(read_projection_end_year(*conn).value_or(0), 2066);
    auto blocked = write();
    ASSERT_FALSE(blocked.has_value()) << "a write landed inside the snapshot";
    EXPECT_EQ(blocked.error().message, "database is locked");
    EXPECT_EQ(read_projection_end_year(*conn).value_or(0), 2066);
  }
  EXPECT_TRUE(write().has_value()) << "closing the connection ends the read";
}

TEST(OpenPlanSnapshot, KeepsTheVersionGate) {
  TempPlan plan;
  plan.exec("CREATE TABLE t (x); PRAGMA user_version = 9");
  auto conn = open_plan_snapshot(plan.path());
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind, LoaderError::Kind::SchemaTooNew);
}

}  // namespace
}  // namespace loader
