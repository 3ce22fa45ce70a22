// A process killed at any moment of an upgrade must leave a file that is
// either the old one, whole, or the upgraded one, whole; never a mix, and
// never a half-written safety copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using testing::int_of;
using testing::read_bytes;
using testing::rows_of;
using testing::TempDir;

// Every row of every table, in a fixed order.
std::vector<std::string> contents_of(sqlite::Connection& c) {
  std::vector<std::string> out;
  for (const auto& table :
       rows_of(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name")) {
    for (const auto& row : rows_of(c, "SELECT * FROM \"" + table + "\" ORDER BY rowid")) {
      out.push_back(table + ": " + row);
    }
  }
  return out;
}

// Upgrades `path` in a child process; answers its pid.
pid_t upgrade_in_child(const std::string& path) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    auto conn = open_rw(path, testing::kToday);
    ::_exit(conn.has_value() ? 0 : 1);
  }
  return pid;
}

TEST(UpgradeCrash, KilledUpgradeLeavesTheOldFileOrTheNewOne) {
  TempDir dir;
  const std::string original = dir.file("original.db");
  testing::write_v7_plan(original, 1000);
  {
    // Rows that already point nowhere would hide what the check looks for.
    auto c = testing::open_plain(original);
    testing::exec_ok(c,
                     "DELETE FROM one_time_transfers WHERE id IN (7, 8);"
                     "UPDATE one_time_transfers SET from_account_id = NULL WHERE from_account_id = 0;");
    ASSERT_EQ(rows_of(c, "PRAGMA foreign_key_check"), std::vector<std::string>{});
  }
  const std::string original_bytes = read_bytes(original);
  std::vector<std::string> old_contents;
  {
    auto c = testing::open_plain(original);
    old_contents = contents_of(c);
  }

  // The upgraded contents, and how long an undisturbed upgrade takes.
  const std::string reference = dir.file("reference.db");
  fs::copy_file(original, reference);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = upgrade_in_child(reference);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto took = std::chrono::steady_clock::now() - started;
  std::vector<std::string> new_contents;
  {
    auto c = testing::open_plain(reference);
    ASSERT_EQ(int_of(c, "PRAGMA user_version"), 8);
    new_contents = contents_of(c);
  }
  ASSERT_NE(old_contents, new_contents);

  std::mt19937 random(20250301);
  // The kill window follows the reference run, but a busy machine can make
  // every later upgrade slower (or faster) than it: widen the window when no
  // upgrade has finished for ten rounds, narrow it when none was cut short,
  // and go on past thirty rounds until both outcomes were seen.
  long span_us = std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 3 / 2 + 1;
  int old_seen = 0;
  int new_seen = 0;
  for (int round = 0; round < 90 && (round < 30 || old_seen == 0 || new_seen == 0); ++round) {
    SCOPED_TRACE(round);
    if (round % 10 == 9 && new_seen == 0) span_us *= 2;
    if (round % 10 == 9 && old_seen == 0) span_us = span_us / 2 + 1;
    std::uniform_int_distribution<long> delay(0, span_us);
    const std::string path = dir.file(fmt::format("round{}.db", round));
    fs::copy_file(original, path);
    pid = upgrade_in_child(path);
    // Kill it after the drawn delay, unless it finished before.
    const auto kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(delay(random));
    while (true) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      ASSERT_NE(done, -1);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() >= kill_at) {
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    const std::string bak = safety_copy_path(path);
    if (fs::exists(bak)) {
      EXPECT_EQ(read_bytes(bak), original_bytes);
    }
    auto c = testing::open_plain(path);
    EXPECT_EQ(rows_of(c, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(rows_of(c, "PRAGMA foreign_key_check"), std::vector<std::string>{});
    const auto version = int_of(c, "PRAGMA user_version");
    if (version == 7) {
      ++old_seen;
      EXPECT_EQ(contents_of(c), old_contents);
    } else {
      ++new_seen;
      EXPECT_EQ(version, 8);
      EXPECT_EQ(contents_of(c), new_contents);
    }
  }
  // Both outcomes should occur, or the kills did not land inside the upgrade.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
}  // namespace db
