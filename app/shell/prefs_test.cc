/*
 * Checks the settings record as text and as a file on a real disk. The PrefsText cases compare
 * parsing and both JSON forms without touching a file. The PrefsFiles cases each work in a folder
 * of their own and bring about real failures there: a folder without write permission, a pipe or
 * device at the file's name, a full disk, a process killed while saving. After a failure they look
 * at what is left, since an old file has to survive a failed save. Some need root or step down
 * from it, so their set-up depends on the user who runs them.
 */
#include "app/shell/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "db-writer/db_writer.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class PrefsFiles : public ::testing::Test {
 protected:
  // The process id and the test's name keep runs and tests apart. A folder left by an earlier run
  // with the same id is cleared first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("merivane-prefs-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // A test may have taken away the write permission, without which the folder's entries could
    // not be removed. The error_code forms keep a failed clean-up from throwing.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  void write_file(const std::string& text) { std::ofstream(prefs_path(dir_), std::ios::binary) << text; }
  std::string read_file() {
    std::ifstream in(prefs_path(dir_), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

// An expected nullopt means the text is refused as a whole, which differs from Prefs{}, the answer
// for {}. The object and the array form of the full record must read the same.
TEST(PrefsText, ReadsEveryAcceptedShapeAndRefusesTheRest) {
  const Prefs full{true, "1.4.0", LastCheck{"2026-01-02", "available", "1.4.0"}};
  struct Case {
    std::string text;
    std::optional<Prefs> expected;
  } cases[] = {
      {R"({"update_check":true,"skipped_version":"1.4.0","last_check":{"date":"2026-01-02","result":"available","version":"1.4.0"}})",
       full},
      {R"([true,"1.4.0",["2026-01-02","available","1.4.0"]])", full},
      {R"({"extra":1,"update_check":false})", Prefs{false, {}, {}}},
      {R"({})", Prefs{}},
      {R"({"update_check":null,"skipped_version":null,"last_check":null})", Prefs{}},
      {R"({"skipped_version":""})", Prefs{{}, "", {}}},
      {R"({"last_check":{"date":"d","result":"no_answer"}})", Prefs{{}, {}, LastCheck{"d", "no_answer", {}}}},
      {R"({"last_check":{"date":"d","result":"r","version":null,"x":2}})", Prefs{{}, {}, LastCheck{"d", "r", {}}}},
      {"{\"update_check\":true}  \n", Prefs{true, {}, {}}},
      // refused as a whole
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"({"update_check":true} x)", std::nullopt},
      {R"({"update_check":"yes"})", std::nullopt},
      {R"({"update_check":1})", std::nullopt},
      {R"({"skipped_version":5})", std::nullopt},
      {R"({"last_check":{"result":"newest"}})", std::nullopt},
      {R"({"last_check":{"date":"d"}})", std::nullopt},
      {R"({"last_check":{"date":"d","result":"r","version":3}})", std::nullopt},
      {R"({"last_check":["d","r"]})", std::nullopt},
      {R"({"last_check":"d"})", std::nullopt},
      {R"([true,null])", std::nullopt},
      {R"("text")", std::nullopt},
      {R"({"update_check":true,"update_check":false})", std::nullopt},
      {R"({"last_check":{"date":"d","date":"e","result":"r"}})", std::nullopt},
      {"{\"skipped_version\":\"\xff\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_prefs(c.text), c.expected) << c.text;
  }
}

TEST(PrefsText, WritesTheStoredLayout) {
  EXPECT_EQ(prefs_file_text(Prefs{}),
            "{\n  \"update_check\": null,\n  \"skipped_version\": null,\n  \"last_check\": null\n}");
  EXPECT_EQ(prefs_file_text(Prefs{false, "1.4.0", LastCheck{"2026-03-01", "no_answer", {}}}),
            "{\n  \"update_check\": false,\n  \"skipped_version\": \"1.4.0\",\n  \"last_check\": {\n"
            "    \"date\": \"2026-03-01\",\n    \"result\": \"no_answer\",\n    \"version\": null\n  }\n}");
  EXPECT_EQ(prefs_file_text(Prefs{{}, "a\"b\n\u00e9", {}}),
            "{\n  \"update_check\": null,\n  \"skipped_version\": \"a\\\"b\\n\u00e9\",\n  \"last_check\": null\n}");
}

TEST(PrefsText, AnswerHasEveryKeyEvenWhenUnset) {
  EXPECT_EQ(prefs_to_json(Prefs{}, "1.3.8").dump(),
            R"({"current_version":"1.3.8","last_check":null,"skipped_version":null,"update_check":null})");
  // The empty skipped version has to come out as "" and not as null: set to nothing and unset are
  // different states.
  EXPECT_EQ(prefs_to_json(Prefs{true, "", LastCheck{"2026-01-02", "newest", "1.3.8"}}, "1.3.8").dump(),
            R"({"current_version":"1.3.8","last_check":{"date":"2026-01-02","result":"newest","version":"1.3.8"},)"
            R"("skipped_version":"","update_check":true})");
}

TEST_F(PrefsFiles, MissingOrMalformedFileReadsAsDefault) {
  EXPECT_EQ(load_prefs(dir_), Prefs{});
  write_file("{broken");
  EXPECT_EQ(load_prefs(dir_), Prefs{});
}

TEST_F(PrefsFiles, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
  // The key "unknown" is lost because a save writes only the record's own fields. update_check
  // must still be true afterwards, which shows that the file was loaded before the change.
  write_file(R"({"update_check":true,"unknown":"dropped"})");
  auto saved = update_prefs(dir_, [](Prefs& p) { p.skipped_version = "1.5.0"; });
  ASSERT_TRUE(saved) << saved.error().detail;
  EXPECT_EQ(*saved, (Prefs{true, "1.5.0", {}}));
  EXPECT_EQ(read_file(), prefs_file_text(Prefs{true, "1.5.0", {}}));
  EXPECT_EQ(load_prefs(dir_), (Prefs{true, "1.5.0", {}}));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "app-prefs.json");
  }
  EXPECT_EQ(entries, 1);
}

// The folders it makes and the file are the user's own, whatever the umask.
TEST_F(PrefsFiles, SaveCreatesTheFolder) {
  // Under this umask, folders and files made with the usual modes would be 0755 and 0644, so the
  // private modes checked below cannot come from the umask.
  const mode_t old_umask = ::umask(022);
  fs::path nested = dir_ / "a" / "b";
  ASSERT_TRUE(save_prefs(nested, Prefs{false, {}, {}}));
  ::umask(old_umask);
  EXPECT_EQ(load_prefs(nested), (Prefs{false, {}, {}}));
  EXPECT_EQ(fs::status(dir_ / "a").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(nested).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(prefs_path(nested)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Runs `work` in a child process as a user who is not root (root may write
// any folder): nobody when this is root, else this user. Answers what the
// work answered, one line each.
std::vector<std::string> lines_as_user_who_is_not_root(const std::function<std::vector<std::string>()>& work) {
  constexpr uid_t kNobody = 65534;
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  // What fails in the child is not seen by the parent's test framework. The child therefore sends
  // its answers through the pipe and reports its own trouble by its exit status.
  if (pid == 0) {
    ::close(fds[0]);
    // The group is changed first: once the user id is no longer root's, the process may not change
    // its groups.
    if (::geteuid() == 0 &&
        (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(2);
    }
    for (const std::string& line : work()) (void)!::write(fds[1], (line + "\n").data(), line.size() + 1);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[1024];
  // Reads until the child's end of the pipe closes, and only then waits for the child. The other
  // way round, a child with more to say than the pipe holds would block for good. The parent has
  // closed its own write end, or the end would not come.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
  std::vector<std::string> lines;
  std::istringstream in(got);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(PrefsFiles, FailuresKeepTheOldFile) {
  ASSERT_TRUE(save_prefs(dir_, Prefs{true, {}, {}}));
  // As root the child will run as user 65534, so that user must own the folder and the file for
  // the owner permissions set below to apply to it.
  if (::geteuid() == 0) {
    for (const fs::path& p : {dir_, prefs_path(dir_)}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  }
  // Names in the folder can still be looked up, but nothing can be created, renamed or removed in
  // it.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  // Each a sentence for the user, not a failure of the system.
  const auto refusal = [](const std::expected<void, CommandError>& saved) {
    if (saved) return std::string("saved");
    // A failure with `about` filled in gets a prefix, so it cannot equal the sentence expected
    // below.
    return saved.error().about.empty() ? saved.error().detail : "not a plain sentence: " + saved.error().detail;
  };
  const auto errors = lines_as_user_who_is_not_root([&] {
    return std::vector<std::string>{refusal(save_prefs(dir_, Prefs{false, {}, {}})),
                                    refusal(save_prefs(dir_ / "sub", Prefs{}))};
  });
  EXPECT_EQ(errors, (std::vector<std::string>{db::settings_read_only_folder_text(prefs_path(dir_).string()),
                                              db::settings_missing_folder_text(prefs_path(dir_ / "sub").string())}));
  // Write permission comes back before the checks, which then show the first record unharmed and
  // no "sub" folder.
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(load_prefs(dir_), (Prefs{true, {}, {}}));
  EXPECT_FALSE(fs::exists(dir_ / "sub"));
}

// Anything but a file where the settings file should be is refused at
// once, by the read and by the save, and stays: a pipe nobody writes to
// (an open to read it would wait for good), a device, a folder.
TEST_F(PrefsFiles, AnythingButAFileInItsPlaceIsRefusedAtOnce) {
  const std::string path = prefs_path(dir_).string();
  struct Case {
    std::string name;
    void (*place)(const std::string& path);
    std::string (*sentence)(const std::string& path);
  };
  const Case cases[] = {
      {"pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, db::settings_not_a_file_text},
      {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, db::settings_not_a_file_text},
      {"folder", [](const std::string& p) { fs::create_directory(p); }, db::settings_folder_in_place_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left: the link itself and not the device it leads to. In the
    // first round there is nothing to remove.
    fs::remove(path);
    c.place(path);
    // symlink_status does not follow links, so in the device case this is the type of the link. A
    // save that replaced the link with a file would show up in the comparison below.
    const auto kind = fs::symlink_status(path).type();
    EXPECT_EQ(load_prefs(dir_), std::unexpected(c.sentence(path)));
    EXPECT_EQ(save_prefs(dir_, Prefs{true, {}, {}}), std::unexpected(c.sentence(path)));
    EXPECT_EQ(update_prefs(dir_, [](Prefs& p) { p.update_check = true; }), std::unexpected(c.sentence(path)));
    EXPECT_EQ(fs::symlink_status(path).type(), kind);
    // The one entry is the thing put in place; a second would be a temporary file left by a save.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "left a file beside";
  }
}

TEST_F(PrefsFiles, FailedRenameIsReportedAndLeavesNoTemporaryFile) {
  // A folder that is not empty now stands at the file's name, and a file cannot be renamed over
  // it.
  fs::create_directories(prefs_path(dir_) / "occupied");
  auto r = save_prefs(dir_, Prefs{true, {}, {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CommandError(db::settings_folder_in_place_text(prefs_path(dir_).string())));
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().filename(), "app-prefs.json");
  EXPECT_EQ(load_prefs(dir_), std::unexpected(db::settings_folder_in_place_text(prefs_path(dir_).string())));
}

TEST_F(PrefsFiles, FolderThatCannotBeCreatedIsReported) {
  // A plain file stands where the path needs a folder, so "sub" cannot be made below it. The
  // sentence has to name that file as well as the settings file.
  std::ofstream(dir_ / "plain-file") << "x";
  auto r = save_prefs(dir_ / "plain-file" / "sub", Prefs{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CommandError(db::settings_file_above_text(prefs_path(dir_ / "plain-file" / "sub").string(),
                                                                 (dir_ / "plain-file").string())));
}

// A disk of its own, filled up: the save is refused with the sentence that
// says so, and the file before it stays.
TEST_F(PrefsFiles, FullDiskIsNamed) {
  const fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  // Mounting needs privileges that an ordinary user lacks, hence the skip. The 64k hold 16 blocks
  // of 4096 bytes.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small disk here";
  struct Unmount {
    fs::path at;
    // Runs when the test body ends, also after a failed ASSERT, and so before TearDown removes the
    // folder. MNT_DETACH takes the disk out of the tree even while something on it is still in
    // use.
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  // Saved while there is still room: this is the record that has to survive the refused save.
  ASSERT_TRUE(save_prefs(disk, Prefs{true, {}, {}}));
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    // Flushing after each block hands it to the system at once, so the loop ends at the first
    // block that no longer fits.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  auto saved = save_prefs(disk, Prefs{false, "1.2.3", {}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), CommandError(db::settings_disk_full_text()));
  EXPECT_EQ(load_prefs(disk), (Prefs{true, {}, {}}));
}

// Two writers changing different fields: with one lock around each
// load-change-save, neither change is lost.
TEST_F(PrefsFiles, ConcurrentUpdatesKeepBothChanges) {
  // Each thread writes its field 60 times, so the last values are "a59" and "b59". If a load and
  // its save could be split by the other thread, a stale copy written last would bring back an
  // older value of the other field.
  constexpr int kRounds = 60;
  std::thread a([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(update_prefs(dir_, [&](Prefs& p) { p.skipped_version = "a" + std::to_string(i); }));
    }
  });
  std::thread b([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(update_prefs(dir_, [&](Prefs& p) {
        p.last_check = LastCheck{"b" + std::to_string(i), "newest", {}};
      }));
    }
  });
  a.join();
  b.join();
  Prefs p = load_prefs(dir_).value();
  EXPECT_EQ(p.skipped_version, "a" + std::to_string(kRounds - 1));
  ASSERT_TRUE(p.last_check);
  EXPECT_EQ(p.last_check->date, "b" + std::to_string(kRounds - 1));
}

// A writer killed at a random moment leaves the old or the new file, never a
// torn one.
TEST_F(PrefsFiles, KillDuringSaveLeavesOldOrNewFile) {
  // The long strings make each save take a while, so that a kill can land inside it. Their letters
  // and lengths differ, so a mixture of the two records would equal neither.
  const Prefs first{true, std::string(200000, 'a'), LastCheck{"2026-01-01", "newest", "1.3.8"}};
  const Prefs second{false, std::string(150000, 'b'), {}};
  ASSERT_TRUE(save_prefs(dir_, first));
  // The fixed seed gives the same series of delays in each run, though not the same point in the
  // save.
  std::mt19937 rng(12345);
  for (int round = 0; round < 15; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Starts with `second`, as the file holds `first` before round 0, and then alternates until
      // the kill. Exit status 3 tells of a save that failed.
      for (unsigned i = 0;; ++i) {
        if (!save_prefs(dir_, i % 2 ? first : second)) ::_exit(3);
      }
    }
    // Between 2000 and 31999 microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 30000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // False when the child ended through _exit(3), which means that a save failed and not that the
    // kill stopped it.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";
    // Uses parse_prefs and not load_prefs, which would turn a torn file into the default record
    // and hide the reason. Temporary files of killed children may stay in the folder until
    // TearDown.
    auto read = parse_prefs(read_file());
    ASSERT_TRUE(read) << "round " << round << ": torn file";
    EXPECT_TRUE(*read == first || *read == second) << "round " << round;
  }
}

}  // namespace
}  // namespace app
