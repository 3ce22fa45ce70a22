// The write-open on real files: versions, the safety copy, the patch-ups and
// the ways a file can be unusable.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"
#include "db-writer/open/journal_delete_hook.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using testing::exec_ok;
using testing::int_of;
using testing::read_bytes;
using testing::rows_of;
using testing::TempDir;

TEST(OpenRw, CurrentFileIsOpenedAsItIs) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  ASSERT_TRUE(create_fresh_db(path, testing::kToday).has_value());
  const std::string before = read_bytes(path);
  {
    auto conn = open_rw(path, testing::kToday);
    ASSERT_TRUE(conn.has_value()) << conn.error().text();
    EXPECT_EQ(int_of(*conn, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(int_of(*conn, "PRAGMA user_version"), 8);
    EXPECT_FALSE(conn->exec("INSERT INTO balance_history (account_id, balance) VALUES (42, 1)").has_value())
        << "foreign keys are enforced";
  }
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_FALSE(fs::exists(safety_copy_path(path)));
}

TEST(OpenRw, OlderFileIsCopiedBeforeItChanges) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  testing::write_v7_plan(path);
  const std::string original = read_bytes(path);
  {
    std::ofstream stale(safety_copy_path(path));
    stale << "an older copy";
  }
  ::testing::internal::CaptureStderr();
  auto conn = open_rw(path, testing::kToday);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(conn.has_value()) << conn.error().text();
  EXPECT_EQ(int_of(*conn, "PRAGMA user_version"), 8);
  EXPECT_EQ(read_bytes(safety_copy_path(path)), original);
  EXPECT_FALSE(fs::exists(safety_copy_path(path) + ".partial"));
  EXPECT_EQ(safety_copy_path(dir.file("x.db")), dir.file("x.db") + ".pre-migration.bak");
}

TEST(OpenRw, UnwritableSafetyCopyStopsBeforeAnyChange) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  testing::write_v7_plan(path);
  const std::string original = read_bytes(path);
  // A folder in the copy's place cannot be replaced by a file.
  fs::create_directory(safety_copy_path(path));
  ::testing::internal::CaptureStderr();
  auto conn = open_rw(path, testing::kToday);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(conn.has_value());
  EXPECT_TRUE(conn.error().is_refusal());
  EXPECT_EQ(conn.error().text(), "Merivane cannot bring your plan at " + path +
                                     " up to date: the safety copy it makes first cannot be "
                                     "written at " +
                                     safety_copy_path(path) +
                                     ". Move away what is at that path (or make its folder yours "
                                     "to write) and start Merivane again.");
  // The system's reason is kept for whoever reads the log.
  EXPECT_NE(said.find(safety_copy_path(path) + ": Is a directory"), std::string::npos) << said;
  EXPECT_EQ(read_bytes(path), original);
  EXPECT_FALSE(fs::exists(safety_copy_path(path) + ".partial"));
}

// A journal left beside an earlier safety copy (a tool that opened it and
// crashed) would be rolled into the new copy the first time it is opened.
TEST(OpenRw, SafetyCopyIsNotRolledBackByAnOldJournal) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  testing::write_v7_plan(path);
  const std::string other = dir.file("other.db");
  fs::copy_file(path, other);
  {
    auto conn = testing::open_plain(other);
    exec_ok(conn, "UPDATE scenarios SET name = 'Other plan'");
    exec_ok(conn,
            "PRAGMA cache_size = -1; BEGIN;"
            "UPDATE scenarios SET name = 'crash';"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO milestones (label, planned_month) SELECT printf('%0300d', i), '2025-01-01' FROM n;");
    ASSERT_TRUE(fs::exists(other + "-journal"));
    fs::copy_file(other + "-journal", safety_copy_path(path) + "-journal");
    exec_ok(conn, "ROLLBACK");
  }
  ::testing::internal::CaptureStderr();
  auto conn = open_rw(path, testing::kToday);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(conn.has_value()) << conn.error().text();
  auto copy = testing::open_plain(safety_copy_path(path));
  EXPECT_EQ(rows_of(copy, "SELECT name FROM scenarios"), (std::vector<std::string>{"Current"}));
  EXPECT_EQ(int_of(copy, "PRAGMA user_version"), 7);
}

TEST(OpenRw, UnusableFilesAreReportedAndNotCreated) {
  TempDir dir;
  const std::string missing = dir.file("missing.db");
  auto r = open_rw(missing, testing::kToday);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), no_plan_yet_text(missing));
  EXPECT_FALSE(fs::exists(missing));

  const std::string junk = dir.file("junk.db");
  {
    std::ofstream out(junk);
    out << std::string(4096, 'x');
  }
  fs::permissions(junk, fs::perms(0644));
  const std::string junk_bytes = read_bytes(junk);
  r = open_rw(junk, testing::kToday);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), damaged_text(junk));
  // A file refused is left as it was: its bytes and its bits.
  EXPECT_EQ(read_bytes(junk), junk_bytes);
  EXPECT_EQ(fs::status(junk).permissions(), fs::perms(0644));

  // So is a plan of a newer version, and a database that holds no plan.
  const std::string newer = dir.file("newer.db");
  const std::string other = dir.file("other.db");
  {
    auto conn = testing::open_plain(newer);
    exec_ok(conn, "CREATE TABLE t (x); PRAGMA user_version = 99;");
    auto conn2 = testing::open_plain(other);
    exec_ok(conn2, "CREATE TABLE t (x);");
  }
  for (const std::string& refused : {newer, other}) {
    SCOPED_TRACE(refused);
    fs::permissions(refused, fs::perms(0644));
    const std::string before = read_bytes(refused);
    r = open_rw(refused, testing::kToday);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(read_bytes(refused), before);
    EXPECT_EQ(fs::status(refused).permissions(), fs::perms(0644));
  }

  const std::string empty = dir.file("empty.db");
  std::ofstream{empty};
  r = open_rw(empty, testing::kToday);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_invalid());
  EXPECT_EQ(fs::file_size(empty), 0u) << "an empty file is never stamped with a version";
  EXPECT_FALSE(fs::exists(safety_copy_path(empty)));

  r = open_rw(std::string("bad\0name.db", 11), testing::kToday);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().is_invalid());
}

TEST(OpenRw, PatchesWhatVeryOldFilesLack) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  {
    auto c = testing::open_plain(path);
    exec_ok(c,
            "CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE TABLE bills (id INTEGER PRIMARY KEY, label TEXT);"
            "CREATE TABLE bill_amount_schedule (id INTEGER PRIMARY KEY, bill_id INTEGER);"
            "INSERT INTO accounts VALUES (1, 'Card');"
            "PRAGMA user_version = 8;");
  }
  auto conn = open_rw(path, testing::kToday);
  ASSERT_TRUE(conn.has_value()) << conn.error().text();
  EXPECT_EQ(rows_of(*conn, "SELECT \"table\", \"from\", on_delete FROM pragma_foreign_key_list('bills')"),
            (std::vector<std::string>{"accounts|parent_account_id|CASCADE"}));
  EXPECT_EQ(rows_of(*conn,
                    "SELECT name, dflt_value, \"notnull\" FROM pragma_table_info('bill_amount_schedule') "
                    "WHERE cid > 1"),
            (std::vector<std::string>{"is_terminator|0|1", "source|'user'|1"}));
  exec_ok(*conn, "INSERT INTO strategy_config (id, attack_order, applied_at) VALUES (1, '[]', '2025-01-01')");
  EXPECT_FALSE(
      conn->exec("INSERT INTO strategy_config (id, attack_order, applied_at) VALUES (2, '[]', 'x')").has_value());
  exec_ok(*conn, "INSERT INTO bills (id, label, parent_account_id) VALUES (1, 'Card payment', 1)");
  exec_ok(*conn, "DELETE FROM accounts WHERE id = 1");
  EXPECT_EQ(int_of(*conn, "SELECT COUNT(*) FROM bills"), 0);
}

// Another connection keeps committing while the file is copied and upgraded:
// the copy must still be one consistent state of the old file, and nothing
// the other connection committed may be lost.
TEST(OpenRw, SafetyCopyIsConsistentWhileAnotherConnectionWrites) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  testing::write_v7_plan(path, 300);
  std::atomic<bool> stop{false};
  std::atomic<int> committed{0};
  std::thread writer([&] {
    auto c = open_connection(path, sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(c.has_value());
    for (int i = 0; !stop.load(); ++i) {
      if (c->exec(fmt::format("INSERT INTO milestones (label, planned_month) VALUES ('m{}', '2025-01-01')", i))) {
        committed.fetch_add(1);
      }
      // A user's commands come apart in time; a writer that never lets go
      // would starve any other connection's busy wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (committed.load() < 20) std::this_thread::yield();
  ::testing::internal::CaptureStderr();
  auto conn = open_rw(path, testing::kToday);
  ::testing::internal::GetCapturedStderr();
  while (committed.load() < 40) std::this_thread::yield();
  stop = true;
  writer.join();
  ASSERT_TRUE(conn.has_value()) << conn.error().text();
  EXPECT_EQ(int_of(*conn, "SELECT COUNT(*) FROM milestones"), committed.load());

  auto copy = testing::open_plain(safety_copy_path(path));
  EXPECT_EQ(rows_of(copy, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
  EXPECT_EQ(int_of(copy, "PRAGMA user_version"), 7);
  const auto in_copy = int_of(copy, "SELECT COUNT(*) FROM milestones");
  EXPECT_GE(in_copy, 20);
  EXPECT_LE(in_copy, committed.load());
}

// A file someone switched to write-ahead logging holds its latest commits
// outside the main file; the safety copy must still hold them.
TEST(OpenRw, SafetyCopyOfAWriteAheadLogFileHoldsTheLatestCommits) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  testing::write_v7_plan(path);
  auto other = testing::open_plain(path);
  exec_ok(other, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
  exec_ok(other, "INSERT INTO milestones (label, planned_month) VALUES ('only in the log', '2025-01-01')");
  ::testing::internal::CaptureStderr();
  auto conn = open_rw(path, testing::kToday);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(conn.has_value()) << conn.error().text();
  auto copy = testing::open_plain(safety_copy_path(path));
  EXPECT_EQ(int_of(copy, "PRAGMA user_version"), 7);
  EXPECT_EQ(rows_of(copy, "SELECT label FROM milestones"), (std::vector<std::string>{"only in the log"}));
  EXPECT_FALSE(fs::exists(safety_copy_path(path) + ".partial"));
}

// Side files of safety copies in the folder of `path`.
std::vector<std::string> partial_copies(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
    if (e.path().filename().string().find(".partial") != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

// The copy holds the whole plan: it is readable by its owner only whatever
// the plan's own bits and the umask, in either journal mode, and side files
// left by copies that crashed (the fixed name of older releases, the name of
// a process that is gone) are removed rather than reused.
TEST(OpenRw, SafetyCopyIsPrivateWhateverThePlansBits) {
  const mode_t old_umask = ::umask(022);
  for (const bool wal : {false, true}) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
      SCOPED_TRACE(fmt::format("wal {} mode {:o}", wal, mode));
      TempDir dir;
      const std::string path = dir.file("plan.db");
      testing::write_v7_plan(path);
      if (wal) {
        auto other = testing::open_plain(path);
        exec_ok(other, "PRAGMA journal_mode = WAL");
      }
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
      for (const std::string& stale :
           {safety_copy_path(path) + ".partial", safety_copy_path(path) + ".partial.999999999.0"}) {
        std::ofstream(stale) << "left by a crash";
        ASSERT_EQ(::chmod(stale.c_str(), 0666), 0);
      }
      ::testing::internal::CaptureStderr();
      auto conn = open_rw(path, testing::kToday);
      ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(conn.has_value()) << conn.error().text();
      EXPECT_EQ(fs::status(safety_copy_path(path)).permissions(), fs::perms{0600});
      EXPECT_EQ(partial_copies(path), std::vector<std::string>{});
    }
  }
  ::umask(old_umask);
}

// An answered write is on disk for good. The power cut is simulated at the
// commit's last step, the deletion of the journal: the plan and, unless
// SQLite flushes the folder after deleting it, the journal are copied as a
// cut would leave them. A journal left beside the plan would roll the write
// back at the next open.
TEST(OpenRw, AnsweredWriteSurvivesAPowerCut) {
  TempDir dir;
  const std::string path = dir.file("plan.db");
  ASSERT_TRUE(create_fresh_db(path, testing::kToday).has_value());
  const fs::path cut = dir.path() / "after-the-cut";
  fs::create_directory(cut);
  {
    // Connections opened while the hook lives go through it.
    testing::JournalDeleteHook hook([&](const std::string& journal, bool folder_synced) {
      fs::copy_file(path, cut / "plan.db", fs::copy_options::overwrite_existing);
      fs::remove(cut / "plan.db-journal");
      if (!folder_synced) fs::copy_file(journal, cut / "plan.db-journal");
    });
    auto conn = open_rw(path, testing::kToday);
    ASSERT_TRUE(conn.has_value()) << conn.error().text();
    exec_ok(*conn, "CREATE TABLE power_cut (v INTEGER); INSERT INTO power_cut VALUES (1)");
    exec_ok(*conn, "UPDATE power_cut SET v = 2");
  }
  auto after = testing::open_plain((cut / "plan.db").string());
  EXPECT_EQ(int_of(after, "SELECT v FROM power_cut"), 2);
}

// The upgrade commits once: a process killed right after its first commit
// leaves the upgraded file, never an old version with new columns.
TEST(OpenRw, UpgradeCommitsOnce) {
  for (int v = 0; v <= 2; ++v) {
    SCOPED_TRACE(v);
    TempDir dir;
    const std::string path = dir.file("plan.db");
    fs::copy_file(fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "legacy" / fmt::format("plan_v{}.db", v), path);
    std::vector<std::string> old_columns;
    {
      auto c = testing::open_plain(path);
      old_columns = rows_of(c,
                            "SELECT m.name || '.' || p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                            "WHERE m.type = 'table' ORDER BY 1");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      testing::JournalDeleteHook hook([](const std::string& journal, bool) {
        // The commit is done once its journal is gone; the process ends there.
        ::unlink(journal.c_str());
        ::_exit(0);
      });
      (void)open_rw(path, testing::kToday);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the upgrade committed nothing";
    auto c = testing::open_plain(path);
    const auto version = int_of(c, "PRAGMA user_version");
    if (version != 8) {
      EXPECT_EQ(version, v);
      EXPECT_EQ(rows_of(c,
                        "SELECT m.name || '.' || p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                        "WHERE m.type = 'table' ORDER BY 1"),
                old_columns);
    }
  }
}

// Two first opens of an old file at the same moment each write their own
// side copy: neither loses its copy to the other, and the safety copy is the
// old file.
TEST(OpenRw, TwoFirstOpensOfAnOldFileBothSucceed) {
  // A small plan: the second opener waits for the first one's upgrade within
  // the busy timeout.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    const std::string path = dir.file("plan.db");
    testing::write_v7_plan(path);
    const std::string original = read_bytes(path);
    std::atomic<int> ready{0};
    std::vector<std::string> failures(2);
    ::testing::internal::CaptureStderr();
    {
      std::vector<std::jthread> openers;
      for (int i = 0; i < 2; ++i) {
        openers.emplace_back([&, i] {
          ready.fetch_add(1);
          while (ready.load() < 2) {
          }
          auto conn = open_rw(path, testing::kToday);
          if (!conn) failures[static_cast<std::size_t>(i)] = conn.error().text();
        });
      }
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failures, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(read_bytes(safety_copy_path(path)), original);
    EXPECT_EQ(partial_copies(path), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace db
