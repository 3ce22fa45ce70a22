// A process killed at any moment of an upgrade must leave a file that is
// either the old one, whole, or the upgraded one, whole; never a mix, and
// never a half-written safety copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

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

// The moments a kill can land in, counted instead of timed: a file system
// shim in front of SQLite's own counts every read, write, truncate, flush and
// delete of a file (the safety copy's own writes fall between two of them),
// and kills the process as the chosen one begins. The same moment is hit
// however fast or busy the machine is.
namespace kill_point {

sqlite3_vfs* real_vfs = nullptr;
long kill_at = 0;  // 0: count only
long done = 0;

void step() {
  if (++done == kill_at) ::kill(::getpid(), SIGKILL);
}

// The shim's file, with the real one right behind it in the same block.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
};
sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

const sqlite3_io_methods methods = {
    3,
    [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
    [](sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
      step();
      return real(f)->pMethods->xRead(real(f), buf, n, at);
    },
    [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
      step();
      return real(f)->pMethods->xWrite(real(f), buf, n, at);
    },
    [](sqlite3_file* f, sqlite3_int64 size) {
      step();
      return real(f)->pMethods->xTruncate(real(f), size);
    },
    [](sqlite3_file* f, int flags) {
      step();
      return real(f)->pMethods->xSync(real(f), flags);
    },
    [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
    [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
    [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
    [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
    [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
      return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
    [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return real(f)->pMethods->xFetch(real(f), at, n, out); },
    [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); },
};

// Makes the shim the file system of every connection this process opens
// from now on.
void install(long at) {
  static sqlite3_vfs shim;
  kill_at = at;
  done = 0;
  real_vfs = sqlite3_vfs_find(nullptr);
  shim = *real_vfs;
  shim.pNext = nullptr;
  shim.zName = "kill-point";
  shim.szOsFile = static_cast<int>(sizeof(File)) + real_vfs->szOsFile;
  shim.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = real_vfs->xOpen(real_vfs, name, file->real, flags, out_flags);
    file->base.pMethods = file->real->pMethods != nullptr ? &methods : nullptr;
    return rc;
  };
  shim.xDelete = [](sqlite3_vfs*, const char* name, int sync_dir) {
    step();
    return real_vfs->xDelete(real_vfs, name, sync_dir);
  };
  shim.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
    return real_vfs->xAccess(real_vfs, name, flags, out);
  };
  shim.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
    return real_vfs->xFullPathname(real_vfs, name, n, out);
  };
  sqlite3_vfs_register(&shim, 1);
}

}  // namespace kill_point

// Upgrades `path` in a child process that kills itself as its `kill_at`th
// file operation begins (0: never); answers its pid. The child writes how
// many operations it ran to `report`, when given, once it is done.
pid_t upgrade_in_child(const std::string& path, long kill_at, int report = -1) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    kill_point::install(kill_at);
    auto conn = open_rw(path, testing::kToday);
    if (report >= 0) {
      const long n = kill_point::done;
      if (::write(report, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(2);
    }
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

  // The upgraded contents, and how many file operations an undisturbed
  // upgrade runs.
  const std::string reference = dir.file("reference.db");
  fs::copy_file(original, reference);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t pid = upgrade_in_child(reference, 0, report[1]);
  ::close(report[1]);
  long operations = 0;
  ASSERT_EQ(::read(report[0], &operations, sizeof operations), static_cast<ssize_t>(sizeof operations));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(operations, 0);
  std::vector<std::string> new_contents;
  {
    auto c = testing::open_plain(reference);
    ASSERT_EQ(int_of(c, "PRAGMA user_version"), 8);
    new_contents = contents_of(c);
  }
  ASSERT_NE(old_contents, new_contents);

  // Thirty rounds, each killed as a file operation drawn from the seed
  // begins: any of the upgrade's, or one past its last (a fifth of the
  // draws), where the upgrade finishes first.
  std::mt19937 random(20250301);
  std::uniform_int_distribution<long> moment(1, operations + operations / 4);
  int old_seen = 0;
  int new_seen = 0;
  for (int round = 0; round < 30; ++round) {
    const long kill_at = moment(random);
    SCOPED_TRACE(fmt::format("round {}: killed at operation {} of {}", round, kill_at, operations));
    const std::string path = dir.file(fmt::format("round{}.db", round));
    fs::copy_file(original, path);
    pid = upgrade_in_child(path, kill_at);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (kill_at <= operations) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
