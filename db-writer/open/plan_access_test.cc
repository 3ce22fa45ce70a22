// The plan kept private to its owner, and the sentences for a plan this
// process cannot write.
#include "db-writer/open/plan_access.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

fs::perms bits_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

// A plan and folder an earlier release made under umask 022 (0644 in 0755)
// are made private by the first write-open, whether it upgrades the file or
// not, and the copy it keeps is private too; it says so once.
TEST(PlanAccess, WriteOpenMakesAnOlderPlanPrivate) {
  const mode_t old_umask = ::umask(022);
  for (const bool upgrade : {false, true}) {
    SCOPED_TRACE(upgrade);
    TempDir dir;
    const fs::path folder = dir.path() / kAppFolderName / "data";
    fs::create_directories(folder);
    const std::string path = (folder / "merivane.db").string();
    if (upgrade) {
      fs::copy_file(fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "legacy" / "plan_v0.db", path);
    } else {
      ASSERT_TRUE(create_fresh_db(path, testing::kToday).has_value());
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);

    ::testing::internal::CaptureStderr();
    {
      auto conn = open_rw(path, testing::kToday);
      ASSERT_TRUE(conn.has_value()) << conn.error().text();
      testing::exec_ok(*conn, "BEGIN; CREATE TABLE scratch (x); INSERT INTO scratch VALUES (1);");
      EXPECT_EQ(bits_of(path + "-journal"), fs::perms{0600});
      testing::exec_ok(*conn, "ROLLBACK");
    }
    auto again = open_rw(path, testing::kToday);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bits_of(path), fs::perms{0600});
    EXPECT_EQ(bits_of(folder), fs::perms{0700});
    if (upgrade) {
      EXPECT_EQ(bits_of(safety_copy_path(path)), fs::perms{0600});
    }
    const std::string line = "Merivane made your plan at " + path + " and its folder readable by you only.\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said once: " << said;
  }
  ::umask(old_umask);
}

// Files and folders of another user, and a folder every user shares, are
// not this process's to change.
TEST(PlanAccess, LeavesWhatItDoesNotOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a file to another user";
  TempDir dir;
  const fs::path folder = dir.path() / "shared";
  fs::create_directory(folder);
  const std::string path = (folder / "plan.db").string();
  ASSERT_TRUE(create_fresh_db(path, testing::kToday).has_value());
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  // Others may read it, and only its owner can change that: said once, for
  // every write-open of a process that runs on.
  ::testing::internal::CaptureStderr();
  make_plan_private(path);
  make_plan_private(path);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(bits_of(path), fs::perms{0644});
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms{01777});
  const std::string note = "Your plan at " + path +
                           " belongs to another user and others may read it: Merivane cannot make it readable by "
                           "you only. Make it yours (chown) or have its owner take the others' permissions away "
                           "(chmod go-rwx).\n";
  EXPECT_EQ(said, note);

  // Made private by its owner: nothing to say.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const std::string other = (folder / "other.db").string();
  fs::copy_file(path, other);
  ASSERT_EQ(::chown(other.c_str(), 4242, 4242), 0);
  ::testing::internal::CaptureStderr();
  make_plan_private(other);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Making the plan private takes the group's and others' bits away and never
// grants one: a plan or folder the user made read-only stays read-only, and
// a setgid folder stays setgid. The program's own folder, which an earlier
// release made under umask 022 too, is made private with the plan's folder;
// a plan kept anywhere else (Documents, say) has only its file made private,
// its folder and the folders above it are the user's.
TEST(PlanAccess, TighteningOnlyTakesBitsAway) {
  struct Case {
    mode_t folder, file, folder_after, file_after;
  };
  const Case cases[] = {
      {0755, 0644, 0700, 0600}, {0555, 0444, 0500, 0400}, {0750, 0640, 0700, 0600},   {0500, 0400, 0500, 0400},
      {0700, 0600, 0700, 0600}, {0775, 0664, 0700, 0600}, {02775, 0664, 02700, 0600},
  };
  for (const std::string_view above : {kAppFolderName, std::string_view("Documents")}) {
    const bool own_folder = above == kAppFolderName;
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} {:o} {:o}", above, c.folder, c.file));
      TempDir dir;
      const fs::path own = dir.path() / above;
      const fs::path folder = own / "data";
      fs::create_directories(folder);
      const std::string path = (folder / "merivane.db").string();
      ASSERT_TRUE(create_fresh_db(path, testing::kToday).has_value());
      ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.file), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
      ::testing::internal::CaptureStderr();
      make_plan_private(path);
      ::testing::internal::GetCapturedStderr();
      const auto mode_of = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
      };
      EXPECT_EQ(mode_of(path), c.file_after);
      EXPECT_EQ(mode_of(folder), own_folder ? c.folder_after : c.folder);
      EXPECT_EQ(mode_of(own), own_folder ? 0700u : 0755u);
    }
  }
}

// A plan named relative to the working folder (the home folder, say) is
// made private; the working folder is not the program's to change.
TEST(PlanAccess, PlanInTheWorkingFolderLeavesTheFolder) {
  TempDir dir;
  const fs::path home = dir.path() / "home";
  fs::create_directory(home);
  ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
  const fs::path before = fs::current_path();
  fs::current_path(home);
  ASSERT_TRUE(create_fresh_db("plan2.db", testing::kToday).has_value());
  ASSERT_EQ(::chmod("plan2.db", 0644), 0);
  ::testing::internal::CaptureStderr();
  {
    auto conn = open_rw("plan2.db", testing::kToday);
    EXPECT_TRUE(conn.has_value());
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  fs::current_path(before);
  EXPECT_EQ(bits_of(home / "plan2.db"), fs::perms{0600});
  EXPECT_EQ(bits_of(home), fs::perms{0755});
  EXPECT_NE(said.find("Merivane made your plan at plan2.db readable by you only.\n"), std::string::npos) << said;
}

TEST(PlanAccess, RefusalNamesTheCause) {
  const std::string path = "/home/u/plan.db";
  struct Case {
    const char* what;
    PlanAccess access;
    int failure_code;
    std::optional<std::string> text;
  };
  PlanAccess ok;
  PlanAccess missing;
  missing.exists = false;
  PlanAccess missing_on_full_disk = missing;
  missing_on_full_disk.disk_full = true;
  PlanAccess other;
  other.owned_by_other = true;
  other.writable = false;
  PlanAccess other_but_writable = other;
  other_but_writable.writable = true;
  PlanAccess read_only;
  read_only.writable = false;
  PlanAccess folder_of_other;
  folder_of_other.folder_writable = false;
  folder_of_other.folder_owned_by_other = true;
  PlanAccess read_only_folder;
  read_only_folder.folder_writable = false;
  PlanAccess full = ok;
  full.disk_full = true;
  PlanAccess folder_in_place = ok;
  folder_in_place.is_folder = true;
  PlanAccess missing_folder = missing;
  missing_folder.folder_exists = false;
  PlanAccess missing_folder_makeable = missing_folder;
  missing_folder_makeable.folder_makeable = true;
  PlanAccess unreadable;
  unreadable.readable = false;
  PlanAccess unreadable_of_other = other;
  unreadable_of_other.readable = false;
  PlanAccess other_kind;
  other_kind.is_other_kind = true;
  PlanAccess missing_in_read_only_folder = missing;
  missing_in_read_only_folder.folder_writable = false;
  PlanAccess missing_in_folder_of_other = missing_in_read_only_folder;
  missing_in_folder_of_other.folder_owned_by_other = true;
  // The folder cannot be entered: whether the plan is there cannot be told.
  PlanAccess closed_folder = missing;
  closed_folder.folder_enterable = false;
  // A disk mounted read-only: nothing on it is writable, and it may tell no
  // room left.
  PlanAccess read_only_disk = read_only;
  read_only_disk.folder_writable = false;
  read_only_disk.disk_full = true;
  read_only_disk.read_only_disk = true;
  PlanAccess missing_on_read_only_disk = missing_in_read_only_folder;
  missing_on_read_only_disk.disk_full = true;
  missing_on_read_only_disk.read_only_disk = true;
  const Case cases[] = {
      {"nothing wrong", ok, 0, std::nullopt},
      {"the library reports a full disk", ok, SQLITE_FULL, disk_full_text()},
      {"missing, disk has room", missing, SQLITE_CANTOPEN, no_plan_yet_text(path)},
      {"missing, its folder not made yet", missing_folder_makeable, SQLITE_CANTOPEN, no_plan_yet_text(path)},
      {"a file nobody may read", unreadable, SQLITE_CANTOPEN, unreadable_text(path)},
      {"another user's file this user may not read", unreadable_of_other, SQLITE_CANTOPEN,
       unreadable_of_other_text(path)},
      {"a pipe where the plan should be", other_kind, SQLITE_CANTOPEN, not_a_plan_file_text(path)},
      {"missing after a first start on a full disk", missing_on_full_disk, SQLITE_CANTOPEN, disk_full_text()},
      {"another user's file", other, 0, owned_by_other_text(path)},
      {"another user's file this user may write", other_but_writable, 0, std::nullopt},
      {"a read-only file", read_only, SQLITE_READONLY, read_only_text(path)},
      {"a folder of another user", folder_of_other, 0, folder_owned_by_other_text(path)},
      {"a read-only folder", read_only_folder, SQLITE_READONLY, read_only_folder_text(path)},
      {"a full disk under a file that opens", full, 0, disk_full_text()},
      {"not a database", ok, SQLITE_NOTADB, damaged_text(path)},
      {"a damaged database", ok, SQLITE_CORRUPT_INDEX, damaged_text(path)},
      {"a folder where the plan should be", folder_in_place, SQLITE_CANTOPEN, folder_in_place_text(path)},
      {"no folder to build the plan in", missing_folder, SQLITE_CANTOPEN, missing_folder_text(path)},
      {"no plan yet in a read-only folder", missing_in_read_only_folder, SQLITE_CANTOPEN,
       cannot_create_in_read_only_folder_text(path)},
      {"no plan yet in a folder of another user", missing_in_folder_of_other, SQLITE_CANTOPEN,
       cannot_create_in_folder_of_other_text(path)},
      {"a folder that cannot be entered", closed_folder, SQLITE_CANTOPEN, closed_folder_text(path)},
      {"a plan on a disk mounted read-only", read_only_disk, SQLITE_READONLY, read_only_disk_text(path)},
      {"no plan yet on a disk mounted read-only", missing_on_read_only_disk, SQLITE_CANTOPEN,
       cannot_create_on_read_only_disk_text(path)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan_refusal_text(path, c.access, c.failure_code), c.text) << c.what;
  }
  // What stops only a write is no refusal of a read; the rest is the same.
  EXPECT_EQ(plan_read_refusal_text(path, missing_on_full_disk, SQLITE_CANTOPEN), disk_full_text());
  EXPECT_EQ(plan_read_refusal_text(path, read_only, 0), std::nullopt) << "a read-only plan can still be read";
  EXPECT_EQ(plan_read_refusal_text(path, read_only_folder, 0), std::nullopt);
  EXPECT_EQ(plan_read_refusal_text(path, ok, SQLITE_NOTADB), damaged_text(path));
  EXPECT_EQ(plan_read_refusal_text(path, folder_in_place, SQLITE_CANTOPEN), folder_in_place_text(path));
  EXPECT_EQ(plan_read_refusal_text(path, missing_folder, SQLITE_CANTOPEN), missing_folder_text(path));
  EXPECT_EQ(plan_read_refusal_text(path, missing_in_read_only_folder, SQLITE_CANTOPEN),
            cannot_create_in_read_only_folder_text(path));
  EXPECT_EQ(plan_read_refusal_text(path, closed_folder, SQLITE_CANTOPEN), closed_folder_text(path));
  // An old plan is read only once it is brought up to date: what stops that
  // write is why it cannot be read.
  EXPECT_EQ(old_plan_read_refusal_text(path, read_only), read_only_text(path));
  EXPECT_EQ(old_plan_read_refusal_text(path, full), disk_full_text());
  // Nothing stops it: no write-open has run yet.
  EXPECT_EQ(old_plan_read_refusal_text(path, ok), not_updated_text(path));
  EXPECT_EQ(plan_read_refusal_text(path, read_only_disk, 0), std::nullopt) << "a plan on such a disk can be read";
  EXPECT_EQ(cannot_create_in_read_only_folder_text(path),
            "Merivane cannot create your plan in /home/u: the folder is read-only. Make it writable (chmod u+w) and "
            "start Merivane again.");
  // A file that cannot be read is named so by a read too, and a plan not
  // there yet where it can be made.
  EXPECT_EQ(plan_read_refusal_text(path, unreadable_of_other, SQLITE_CANTOPEN), unreadable_of_other_text(path));
  EXPECT_EQ(plan_read_refusal_text(path, unreadable, SQLITE_CANTOPEN), unreadable_text(path));
  EXPECT_EQ(plan_read_refusal_text(path, other_kind, SQLITE_CANTOPEN), not_a_plan_file_text(path));
  EXPECT_EQ(plan_read_refusal_text(path, missing, SQLITE_CANTOPEN), no_plan_yet_text(path));
  EXPECT_EQ(plan_read_refusal_text(path, missing_folder_makeable, SQLITE_CANTOPEN), no_plan_yet_text(path));
  // An old plan whose safety copy cannot be moved into place.
  PlanAccess copy_blocked;
  copy_blocked.safety_copy_blocked = true;
  EXPECT_EQ(old_plan_read_refusal_text(path, copy_blocked), safety_copy_text(path));
  EXPECT_EQ(plan_refusal_text("", missing, SQLITE_CANTOPEN), std::nullopt) << "an empty path names no file";

  EXPECT_EQ(disk_full_text(), "The disk holding your plan is full: free some space and start Merivane again.");
  EXPECT_EQ(WriteError::sqlite(sqlite::Error{"database or disk is full", SQLITE_FULL}).text(), disk_full_text());
}

// The write-open of a plan another user owns, or of a read-only one, as a
// user who is not root (root may write anything): the sentence, not the
// library's "unable to open database file" or "attempt to write a readonly
// database".
TEST(PlanAccess, WriteOpenRefusesWithTheSentence) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to act as two users";
  constexpr uid_t kUser = 4242;
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  // Another user's plan: one others may read, one they may not (0600).
  const std::string of_root = dir.file("of-root.db");
  ASSERT_TRUE(create_fresh_db(of_root, testing::kToday).has_value());
  ASSERT_EQ(::chmod(of_root.c_str(), 0644), 0);
  const std::string of_root_private = dir.file("of-root-private.db");
  ASSERT_TRUE(create_fresh_db(of_root_private, testing::kToday).has_value());
  const std::string read_only = dir.file("read-only.db");
  ASSERT_TRUE(create_fresh_db(read_only, testing::kToday).has_value());
  ASSERT_EQ(::chown(read_only.c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chmod(read_only.c_str(), 0400), 0);
  const std::string before = testing::read_bytes(read_only);
  // A folder the user made read-only (0555) stays so: its plan is refused,
  // never written after the folder was made writable.
  const fs::path closed = dir.path() / "closed";
  fs::create_directory(closed);
  const std::string in_closed = (closed / "plan.db").string();
  ASSERT_TRUE(create_fresh_db(in_closed, testing::kToday).has_value());
  ASSERT_EQ(::chown(in_closed.c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chown(closed.c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  // A plan of this user in a folder of another.
  const fs::path of_other = dir.path() / "of-root";
  fs::create_directory(of_other);
  ASSERT_EQ(::chmod(of_other.c_str(), 0755), 0);
  const std::string in_other = (of_other / "plan.db").string();
  ASSERT_TRUE(create_fresh_db(in_other, testing::kToday).has_value());
  ASSERT_EQ(::chown(in_other.c_str(), kUser, kUser), 0);

  for (const auto& [path, want] :
       {std::pair{of_root, owned_by_other_text(of_root)},
        std::pair{of_root_private, unreadable_of_other_text(of_root_private)},
        std::pair{read_only, read_only_text(read_only)}, std::pair{in_closed, read_only_folder_text(in_closed)},
        std::pair{in_other, folder_owned_by_other_text(in_other)}}) {
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(answer[0]);
      if (::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0) ::_exit(2);
      auto conn = open_rw(path, testing::kToday);
      const std::string text = conn ? "opened" : conn.error().text();
      (void)!::write(answer[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(answer[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(answer[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(answer[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(testing::read_bytes(read_only), before);
  // The folder is not the program's own: the user's bits stay.
  EXPECT_EQ(bits_of(closed), fs::perms{0555});
}

// A file where the plan's folder, or one above it, should be is named as
// that file, for the plan and for the settings, never as a missing folder.
TEST(PlanAccess, AFileWhereAFolderShouldBeIsNamed) {
  TempDir dir;
  const std::string file = dir.file("in-the-way");
  std::ofstream(file) << "a file where a folder should be";
  for (const fs::path& folder : {fs::path(file), fs::path(file) / "data" / "deeper"}) {
    const std::string path = (folder / "plan.db").string();
    SCOPED_TRACE(path);
    const PlanAccess access = plan_access_of(path);
    EXPECT_EQ(access.file_above, file);
    EXPECT_EQ(plan_refusal_text(path, access, SQLITE_CANTOPEN), file_above_text(path, file));
    EXPECT_EQ(plan_read_refusal_text(path, access, SQLITE_CANTOPEN), file_above_text(path, file));
    EXPECT_EQ(plan_create_refusal_text(path, access, 0), file_above_text(path, file));
    EXPECT_EQ(settings_refusal_text(path, access, ENOTDIR), settings_file_above_text(path, file));
    auto made = create_fresh_db(path, testing::kToday);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().text(), file_above_text(path, file));
  }
  EXPECT_EQ(testing::read_bytes(file), "a file where a folder should be");
}

// A small disk of its own, filled up: a write that meets it, and a first
// start that could not build the plan, are refused with the sentence.
TEST(PlanAccess, FullDiskIsNamed) {
  TempDir dir;
  const fs::path disk = dir.path() / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) GTEST_SKIP() << "cannot mount a small disk here";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string path = (disk / "data" / "merivane.db").string();
  ASSERT_TRUE(create_fresh_db(path, testing::kToday).has_value());
  const std::string old = (disk / "data" / "old.db").string();
  fs::copy_file(fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "legacy" / "plan_v0.db", old);
  const std::string old_bytes = testing::read_bytes(old);
  {
    // Every block the disk has left goes to another file.
    const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  auto conn = open_rw(path, testing::kToday);
  ASSERT_TRUE(conn.has_value()) << conn.error().text();
  auto wrote = conn->exec(
      "CREATE TABLE filling (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64) "
      "INSERT INTO filling SELECT randomblob(65536) FROM n");
  ASSERT_FALSE(wrote.has_value());
  EXPECT_EQ(WriteError::sqlite(wrote.error()).text(), disk_full_text()) << wrote.error().message;
  conn = std::unexpected(WriteError::invalid("closed"));

  // An upgrade that cannot keep its copy of the older plan first.
  auto upgrade = open_rw(old, testing::kToday);
  ASSERT_FALSE(upgrade.has_value());
  EXPECT_EQ(upgrade.error().text(), disk_full_text());
  EXPECT_EQ(testing::read_bytes(old), old_bytes);
  EXPECT_FALSE(fs::exists(safety_copy_path(old)));

  // The first start on the full disk built nothing, and left nothing.
  fs::remove(path);
  EXPECT_FALSE(create_fresh_db(path, testing::kToday).has_value());
  EXPECT_EQ(testing::build_files_beside(path), std::vector<std::string>{});
  auto refused = open_rw(path, testing::kToday);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), disk_full_text());
}

}  // namespace
}  // namespace db
