#include "sqlite/sqlite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "sqlite/files.h"

namespace sqlite {
namespace {

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sqlite_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "t.db").string();
    auto c = Connection::open(path_, OpenMode::Create);
    ASSERT_TRUE(c) << c.error().message;
    conn_ = std::move(*c);
    ASSERT_TRUE(
        conn_.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, b BLOB);"
                   "INSERT INTO t VALUES (1, 5, 2.5, 'x', x'00');"
                   "INSERT INTO t VALUES (2, NULL, 3, NULL, NULL);"));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::string path_;
  Connection conn_;
};

TEST_F(SqliteTest, TypedReadsFollowTheStorageClass) {
  auto st = conn_.prepare("SELECT i, r, s, b FROM t WHERE id = ?1");
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->bind_all({Value{std::int64_t{1}}}));
  ASSERT_EQ(st->step().value(), true);
  EXPECT_EQ(st->get_int(0).value(), 5);
  EXPECT_EQ(st->get_float(0).value(), 5.0);  // an INTEGER reads as a float
  EXPECT_EQ(st->get_float(1).value(), 2.5);
  EXPECT_EQ(st->get_text(2).value(), "x");
  EXPECT_EQ(st->get_int(1).error().message, "Invalid column type Real at index: 1, name: r");
  EXPECT_EQ(st->get_text(3).error().message, "Invalid column type Blob at index: 3, name: b");

  auto st2 = conn_.prepare("SELECT i, r, s FROM t WHERE id = 2");
  ASSERT_EQ(st2->step().value(), true);
  EXPECT_EQ(st2->get_optional_int(0).value(), std::nullopt);
  EXPECT_EQ(st2->get_optional_float(1).value(), 3.0);
  EXPECT_EQ(st2->get_optional_text(2).value(), std::nullopt);
  EXPECT_EQ(st2->get_int(0).error().message, "Invalid column type Null at index: 0, name: i");
}

TEST_F(SqliteTest, ParameterCountAndNoRowsHaveTheirTexts) {
  EXPECT_EQ(conn_.query_int("SELECT id FROM t WHERE id = ?1", {}).error().message,
            "Wrong number of parameters passed to query. Got 0, needed 1");
  EXPECT_EQ(conn_.query_int("SELECT id FROM t WHERE id = ?1", {Value{std::int64_t{9}}}).error().message,
            "Query returned no rows");
}

TEST_F(SqliteTest, DatabaseErrorsKeepSqlitesText) {
  auto r = conn_.execute("INSERT INTO t (id) VALUES (1)");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "UNIQUE constraint failed: t.id");
}

TEST_F(SqliteTest, ReadOnlyAndReadWriteNeverCreate) {
  EXPECT_FALSE(Connection::open((dir_ / "missing.db").string(), OpenMode::ReadOnly));
  EXPECT_FALSE(Connection::open((dir_ / "missing.db").string(), OpenMode::ReadWrite));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
  auto ro = Connection::open(path_, OpenMode::ReadOnly);
  ASSERT_TRUE(ro);
  EXPECT_FALSE(ro->exec("DELETE FROM t"));
}

TEST_F(SqliteTest, APathWithANulIsRefusedRatherThanShortened) {
  // Without the check, "t.db\0x" would open t.db, the file before the NUL.
  std::string path = path_ + std::string(1, '\0') + "x";
  for (auto mode : {OpenMode::ReadOnly, OpenMode::ReadWrite, OpenMode::Create}) {
    auto c = Connection::open(path, mode);
    ASSERT_FALSE(c);
    EXPECT_NE(c.error().message.find("NUL"), std::string::npos) << c.error().message;
  }
}

TEST_F(SqliteTest, AnEmptyPathNamesNoFile) {
  for (auto mode : {OpenMode::ReadOnly, OpenMode::ReadWrite, OpenMode::Create}) {
    auto c = Connection::open("", mode);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message, "unable to open database file");
  }
}

// A pipe would hold the open until some writer came, and /dev/null reads as
// an empty database that takes every write: both are refused, at once, in
// every mode.
TEST_F(SqliteTest, APipeOrADeviceIsRefusedWithoutBeingOpened) {
  const std::string pipe = (dir_ / "pipe.db").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, std::string("/dev/null")}) {
    for (auto mode : {OpenMode::ReadOnly, OpenMode::ReadWrite, OpenMode::Create}) {
      auto c = Connection::open(path, mode);
      ASSERT_FALSE(c) << path;
      EXPECT_EQ(c.error().code, SQLITE_CANTOPEN) << path;
    }
  }
}

// Every file the program opens by path comes through open_file: what is not
// a regular file is refused at once (a pipe with nobody at its other end
// included, to read and to write), and a file opened blocks as usual.
TEST_F(SqliteTest, OpenFileRefusesWhatIsNoRegularFileWithoutWaiting) {
  const std::string pipe = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = (dir_ / "folder").string();
  std::filesystem::create_directory(folder);
  struct Case {
    std::string path;
    int flags;
    FileKind kind;  // File: opened
  };
  const Case cases[] = {
      {path_, O_RDONLY, FileKind::File},        {path_, O_RDWR, FileKind::File},
      {pipe, O_RDONLY, FileKind::Other},        {pipe, O_WRONLY, FileKind::Other},
      {pipe, O_RDWR, FileKind::Other},          {"/dev/null", O_RDONLY, FileKind::Other},
      {"/dev/zero", O_WRONLY, FileKind::Other}, {folder, O_RDONLY, FileKind::Folder},
      {folder, O_WRONLY, FileKind::Folder},     {(dir_ / "missing").string(), O_RDONLY, FileKind::Missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.flags));
    EXPECT_EQ(file_kind_at(c.path), c.kind);
    auto fd = open_file(c.path, c.flags);
    if (c.kind == FileKind::File) {
      ASSERT_TRUE(fd);
      EXPECT_EQ(::fcntl(*fd, F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE(::fcntl(*fd, F_GETFD) & FD_CLOEXEC, 0);
      ::close(*fd);
      continue;
    }
    ASSERT_FALSE(fd);
    EXPECT_EQ(fd.error().kind, c.kind);
    EXPECT_EQ(fd.error().not_a_file(), c.kind != FileKind::Missing);
    if (c.kind == FileKind::Missing) {
      EXPECT_EQ(fd.error().error, ENOENT);
    }
  }
  // A new file is made with the bits asked for, under the umask.
  const mode_t old_umask = ::umask(077);
  auto made = open_file((dir_ / "new").string(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ::umask(old_umask);
  ASSERT_TRUE(made);
  ::close(*made);
  EXPECT_EQ(std::filesystem::status(dir_ / "new").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SqliteTest, BackupCopiesIntoMemory) {
  auto mem = Connection::open(":memory:", OpenMode::MemoryCopy);
  ASSERT_TRUE(mem);
  ASSERT_TRUE(mem->backup_from(conn_));
  EXPECT_EQ(mem->query_int("SELECT COUNT(*) FROM t").value(), 2);
}

TEST_F(SqliteTest, SteppedBackupCopiesEveryPage) {
  // Enough rows for many pages, copied one page per step.
  ASSERT_TRUE(
      conn_.exec("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO t (id, s) SELECT i, printf('row %d', i) FROM n"));
  auto mem = Connection::open(":memory:", OpenMode::MemoryCopy);
  ASSERT_TRUE(mem);
  ASSERT_TRUE(mem->backup_stepped_from(conn_, BackupPacing{.pages_per_step = 1}));
  EXPECT_EQ(mem->query_int("SELECT COUNT(*) FROM t").value(), 2993);
  EXPECT_EQ(mem->query_optional_text("SELECT s FROM t WHERE id = 3000").value(), "row 3000");
}

TEST_F(SqliteTest, SteppedBackupGivesUpWhileAnotherConnectionHoldsTheFile) {
  auto holder = Connection::open(path_, OpenMode::ReadWrite);
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE"));
  // The source connection's own busy wait is shortened so the test is quick;
  // the copy's limit is what ends the wait.
  ASSERT_TRUE(conn_.exec("PRAGMA busy_timeout = 20"));
  auto mem = Connection::open(":memory:", OpenMode::MemoryCopy);
  ASSERT_TRUE(mem);
  const auto began = std::chrono::steady_clock::now();
  auto copied = mem->backup_stepped_from(conn_, BackupPacing{.give_up_after = std::chrono::milliseconds(300)});
  const auto waited = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message, "database is locked");
  EXPECT_GE(waited, std::chrono::milliseconds(300)) << "it retried until the limit rather than failing at once";

  // Once the lock is gone the same connections copy normally.
  ASSERT_TRUE(holder->exec("COMMIT"));
  ASSERT_TRUE(mem->backup_stepped_from(conn_));
  EXPECT_EQ(mem->query_int("SELECT COUNT(*) FROM t").value(), 2);
}

TEST_F(SqliteTest, TextThatIsNotUtf8IsRefused) {
  ASSERT_TRUE(conn_.exec("INSERT INTO t (id, s) VALUES (3, CAST(x'ff' AS TEXT))"));
  auto st = conn_.prepare("SELECT s FROM t WHERE id = 3");
  ASSERT_EQ(st->step().value(), true);
  EXPECT_FALSE(st->get_text(0));
}

// Long ASCII runs are checked eight bytes at a time: a bad byte must be
// caught wherever it falls against those blocks, and good multi-byte
// characters after a run must still pass.
TEST_F(SqliteTest, Utf8IsCheckedAtEveryPosition) {
  struct Case {
    const char* hex;
    bool valid;
  };
  const Case cases[] = {
      {"41424344454647", true},                          // seven ASCII bytes
      {"4142434445464748", true},                        // eight
      {"414243444546474849", true},                      // nine
      {"41424344454647ff", false},                       // bad last byte of a block
      {"4142434445464748ff", false},                     // bad byte after a block
      {"ff4142434445464748", false},                     // bad first byte
      {"414243444546474849c3", false},                   // a character cut short at the end
      {"4142434445464748c3a94a", true},                  // é after a block
      {"41424344454647c3a9", true},                      // é across a block's end
      {"41424344454647484142434445464748e282ac", true},  // € after two blocks
      {"4142434445464748414243444546474880", false},     // a stray continuation byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    auto st = conn_.prepare(std::string("SELECT CAST(x'") + c.hex + "' AS TEXT)");
    ASSERT_TRUE(st);
    ASSERT_EQ(st->step().value(), true);
    EXPECT_EQ(st->get_text_view(0).has_value(), c.valid);
  }
}

}  // namespace
}  // namespace sqlite
