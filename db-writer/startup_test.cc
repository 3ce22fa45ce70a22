// The start-up database step: where the file is, its first build, the
// blocked state and its retry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
 public:
  ~EnvGuard() {
    for (auto& [name, old] : saved_) {
      // nullopt stands for a variable that was not set, which differs from one set to empty, so it
      // is removed rather than set to "".
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before the change below, because setenv and unsetenv may invalidate
    // the pointer getenv returned.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Points MERIVANE_DB at a path in a temporary folder, so the step under test works there and not
// on the plan of whoever runs the tests. startup_blocked is one flag for the whole process, so it
// is cleared before and after each test; a test that fails while blocked would otherwise make the
// next ones fail too.
class StartupStep : public ::testing::Test {
 protected:
  void SetUp() override {
    startup_blocked.store(0);
    env_.set("MERIVANE_DB", path_);
  }
  void TearDown() override { startup_blocked.store(0); }

  // Runs the step and answers what it wrote to standard error.
  std::string start() {
    ::testing::internal::CaptureStderr();
    startup_open_database();
    return ::testing::internal::GetCapturedStderr();
  }

  // Checks that path_ holds a finished first build: the current version, the rows a new plan
  // starts with (one scenario and one chart series), and no build file left beside it.
  void expect_new_plan_file() {
    auto conn = testing::open_plain(path_);
    EXPECT_EQ(int_of(conn, "PRAGMA user_version"), 8);
    EXPECT_EQ(rows_of(conn, "SELECT name FROM scenarios"), (std::vector<std::string>{"Current"}));
    EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM chart_series"), 1);
    EXPECT_FALSE(fs::exists(path_ + ".creating"));
  }

  EnvGuard env_;
  // Declared before path_, whose initializer calls it; members are initialized in the order of
  // declaration.
  TempDir dir_;
  // The folders "deep/er" do not exist at first, so a first start has to create them. Tests that
  // place a file here beforehand make the folders themselves.
  std::string path_ = dir_.file("deep/er/plan.db");
};

// The second start takes the other branch, the write-open of an existing file. Comparing all bytes
// shows that it rewrites nothing when the version is already current, and that no safety copy is
// made for it.
TEST_F(StartupStep, FirstStartBuildsTheFileAndTheSecondChangesNothing) {
  EXPECT_EQ(start(), "");
  expect_new_plan_file();
  const std::string built = read_bytes(path_);
  EXPECT_EQ(start(), "");
  EXPECT_EQ(read_bytes(path_), built);
  EXPECT_FALSE(fs::exists(safety_copy_path(path_)));
}

TEST_F(StartupStep, StaleBuildFileAndEmptyFileAreBuiltOver) {
  fs::create_directories(fs::path(path_).parent_path());
  {
    // The build goes through this same name, so leftover bytes that are no database must be
    // replaced, not opened.
    std::ofstream stale(path_ + ".creating");
    stale << "left by a crash";
  }
  std::ofstream{path_};  // an empty file holds no plan
  EXPECT_EQ(start(), "");
  expect_new_plan_file();
}

// Takes one file through both cases: version 7 is upgraded to 8, then the version is raised to 9
// by hand to stand for a file of a later program. That one must be refused with its bytes
// unchanged.
TEST_F(StartupStep, ExistingOlderFileIsUpgradedAndNewerFileLeftAlone) {
  fs::create_directories(fs::path(path_).parent_path());
  testing::write_v7_file(path_);
  EXPECT_EQ(start(), "");
  {
    // The inner scope closes the connection before the bytes are read and the next start opens the
    // file.
    auto conn = testing::open_plain(path_);
    EXPECT_EQ(int_of(conn, "PRAGMA user_version"), 8);
    testing::exec_ok(conn, "PRAGMA user_version = 9");
  }
  const std::string newer = read_bytes(path_);
  EXPECT_EQ(start(),
            "startup migration failed (will retry on first write): invalid: this database (schema v9) is newer than "
            "this version of Merivane supports (schema v8) — update the app before opening it\n");
  EXPECT_EQ(read_bytes(path_), newer);
}

// A crash can leave a journal beside a plan file that the user then deletes
// to start over. SQLite would roll such a journal into whatever file next
// takes that name, so the old plan's pages would end up in the new one.
TEST_F(StartupStep, JournalOfADeletedFileDoesNotReachTheNewOne) {
  fs::create_directories(fs::path(path_).parent_path());
  const std::string old_plan = dir_.file("old.db");
  ASSERT_TRUE(create_fresh_db(old_plan).has_value());
  {
    auto conn = testing::open_plain(old_plan);
    // Committed before the transaction below begins, so 'Old plan' is what the journal's saved
    // pages hold. If the journal were rolled into the new file, that name could show up there.
    testing::exec_ok(conn, "UPDATE scenarios SET name = 'Old plan'");
    // A small cache makes the open transaction spill into the file, so its
    // journal is a hot one, as after a crash.
    testing::exec_ok(conn,
                     "PRAGMA cache_size = -1; BEGIN;"
                     "UPDATE scenarios SET name = 'crash';"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                     "INSERT INTO milestones (label, planned_month) SELECT printf('%0300d', i), '2025-01-01' FROM n;");
    ASSERT_TRUE(fs::exists(old_plan + "-journal"));
    // Copied while the transaction is still open, since ROLLBACK ends the journal. path_ itself
    // does not exist yet, which gives the state after the user deleted the plan but not its
    // journal.
    fs::copy_file(old_plan + "-journal", path_ + "-journal");
    testing::exec_ok(conn, "ROLLBACK");
  }
  EXPECT_EQ(start(), "");
  auto conn = testing::open_plain(path_);
  // Foreign pages could damage the file without touching the scenario name, so the whole structure
  // is checked as well as the rows.
  EXPECT_EQ(rows_of(conn, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
  EXPECT_EQ(rows_of(conn, "SELECT name FROM scenarios"), (std::vector<std::string>{"Current"}));
  EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM milestones"), 0);
}

TEST_F(StartupStep, FolderThatCannotBeMadeIsReported) {
  // A regular file where a folder is needed: making "sub" beneath it fails with "Not a directory",
  // and that system text must reach the message.
  const std::string blocker = dir_.file("a-file");
  std::ofstream{blocker} << "x";
  env_.set("MERIVANE_DB", blocker + "/sub/plan.db");
  EXPECT_EQ(start(), "first-run database creation failed: invalid: could not create the folder " + blocker +
                         "/sub (Not a directory)\n");
}

// The second create_fresh_db meets a file that already holds a plan. It must answer success, not
// an error, and leave the bytes alone; the added milestone tells this file from a newly built one.
TEST_F(StartupStep, AFileThatAppearedFirstIsKept) {
  fs::create_directories(fs::path(path_).parent_path());
  ASSERT_TRUE(create_fresh_db(path_).has_value());
  {
    auto conn = testing::open_plain(path_);
    testing::exec_ok(conn, "INSERT INTO milestones (label, planned_month) VALUES ('mine', '2025-01-01')");
  }
  const std::string mine = read_bytes(path_);
  EXPECT_TRUE(create_fresh_db(path_).has_value());
  EXPECT_EQ(read_bytes(path_), mine);
}

// Another program puts its own plan at path_ while the build is under way. The build must then
// give up its result, remove its ".creating" file and still answer success.
TEST_F(StartupStep, AFileThatAppearsDuringTheBuildIsKept) {
  fs::create_directories(fs::path(path_).parent_path());
  const std::string theirs = dir_.file("theirs.db");
  ASSERT_TRUE(create_fresh_db(theirs).has_value());
  {
    // Closed before the bytes are read and the file is renamed, so the plan is complete on disk.
    auto conn = testing::open_plain(theirs);
    testing::exec_ok(conn, "INSERT INTO milestones (label, planned_month) VALUES ('theirs', '2025-01-01')");
  }
  const std::string their_bytes = read_bytes(theirs);
  // Waiting for the build file means the rename cannot come before the build has begun, which
  // would only repeat the previous test. A rename within one folder tree brings the finished file
  // in at one stroke.
  std::thread other([&] {
    while (!fs::exists(path_ + ".creating")) std::this_thread::yield();
    fs::rename(theirs, path_);
  });
  auto made = create_fresh_db(path_);
  // Joined before the assertions, because an ASSERT that returns early with a joinable thread
  // would end the process.
  other.join();
  ASSERT_TRUE(made.has_value()) << made.error().text();
  EXPECT_EQ(read_bytes(path_), their_bytes);
  EXPECT_FALSE(fs::exists(path_ + ".creating"));
}

// Walks through the whole blocked state: path and step refused, a retry that finds another copy
// and stays blocked, a retry that finds none and builds, and a retry when nothing is blocked.
TEST_F(StartupStep, BlockedStateRefusesUntilARetryFindsNoOtherCopy) {
  startup_blocked.exchange(1);
  auto path = database_path();
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error(), "Merivane is already open in another window. Close it first.");
  EXPECT_EQ(startup_state_answer().to_json().dump(), R"({"blocked":true})");
  EXPECT_EQ(start(),
            "could not resolve the database path: Merivane is already open in another window. Close it first.\n");
  // The refused step must stop before it makes even the folder.
  EXPECT_FALSE(fs::exists(fs::path(path_).parent_path()));

  int asked = 0;
  // The comma expression counts the call and then answers true, that is, another copy still runs.
  EXPECT_TRUE(retry_blocked_startup([&] { return ++asked, true; }).blocked);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(fs::exists(path_));

  ::testing::internal::CaptureStderr();
  auto state = retry_blocked_startup([] { return false; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(state.to_json().dump(), R"({"blocked":false})");
  expect_new_plan_file();
  EXPECT_EQ(database_path(), path_);

  // Not blocked: a retry asks for nothing and changes nothing.
  EXPECT_FALSE(retry_blocked_startup([&] { return ++asked, true; }).blocked);
  // Still 1: the probe was not called a second time, so its answer of true could not block the
  // program again.
  EXPECT_EQ(asked, 1);
}

// Commands are refused until the retried step is done, so none reaches a
// file that is still being upgraded.
TEST_F(StartupStep, RetryClearsTheBlockOnlyOnceTheStepIsDone) {
  fs::create_directories(fs::path(path_).parent_path());
  testing::write_v7_plan(path_, 500);
  startup_blocked.exchange(1);
  // Set after retry_blocked_startup has returned, so true means the block must already be gone.
  std::atomic<bool> finished{false};
  ::testing::internal::CaptureStderr();
  std::thread retry([&] {
    retry_blocked_startup([] { return false; });
    finished = true;
  });
  bool seen_open = false;
  while (!seen_open) {
    // Read before database_path is asked. In the other order the retry could finish between a
    // refusal and this load, and a correct run would be reported as a failure.
    const bool was_finished = finished.load();
    if (database_path().has_value()) {
      seen_open = true;
      auto conn = testing::open_plain(path_);
      // The first moment the path is given out is the critical one: the file must already be at
      // version 8, not still at 7.
      EXPECT_EQ(int_of(conn, "PRAGMA user_version"), 8);
    } else {
      EXPECT_FALSE(was_finished) << "still refused after the retry returned";
    }
  }
  retry.join();
  ::testing::internal::GetCapturedStderr();
}

// Start-up steps that overlap would build through the same ".creating" file.
TEST_F(StartupStep, ConcurrentStepsBuildOneGoodFile) {
  startup_blocked.exchange(1);
  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] { retry_blocked_startup([] { return false; }); });
    threads.emplace_back([] { startup_open_database(); });
  }
  // All threads must be done before the capture ends, so that the log is complete and the file is
  // no longer being written.
  for (auto& t : threads) t.join();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Steps that ran while still blocked only say so; none failed to build.
  EXPECT_EQ(log.find("creation failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("migration failed"), std::string::npos) << log;
  expect_new_plan_file();
  auto conn = testing::open_plain(path_);
  EXPECT_EQ(rows_of(conn, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
}

// An override that is set but empty must not send writes to the default
// plan file, nor to a temporary database, nor build anything in the working
// folder.
TEST_F(StartupStep, EmptyOverrideOpensAndBuildsNothing) {
  TempDir work;
  TempDir data_home;
  // Together with the working folder set below, this catches a file built in either wrong place:
  // both folders must still be empty at the end.
  env_.set("MERIVANE_DB", std::string());
  env_.set("XDG_DATA_HOME", data_home.path().string());
  const fs::path old_cwd = fs::current_path();
  fs::current_path(work.path());
  const std::string log = start();
  auto opened = open_rw("");
  // Put back before the assertions, since a failed ASSERT returns at once and later tests would
  // run in a folder that is about to be removed.
  fs::current_path(old_cwd);

  EXPECT_EQ(log, "first-run database creation failed: sqlite: unable to open database file: \n");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().text(), "sqlite: unable to open database file: ");
  EXPECT_TRUE(fs::is_empty(work.path()));
  EXPECT_TRUE(fs::is_empty(data_home.path()));
}

TEST(DatabasePath, FollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> merivane_db, xdg, home;
    std::string want;  // "!" + error for a failure
  };
  // The override comes first, as given, even when relative. The one that is not UTF-8 is passed
  // over, so the path comes from XDG_DATA_HOME: "/data" gives
  // "/data/com.merivane/data/merivane.db". A relative XDG_DATA_HOME is passed over too, and HOME
  // decides.
  const Case cases[] = {
      {"/x/my.db", "/data", "/home/u", "/x/my.db"},
      {"rel/my.db", std::nullopt, "/home/u", "rel/my.db"},
      {"", "/data", "/home/u", ""},
      {"\xff\xfe.db", "/data", "/home/u", "/data/com.merivane/data/merivane.db"},
      {std::nullopt, "relative", "/home/u", "/home/u/.local/share/com.merivane/data/merivane.db"},
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/com.merivane/data/merivane.db"},
      {std::nullopt, std::nullopt, std::nullopt, "!app_data_dir: HOME is not set"},
  };
  for (const auto& c : cases) {
    // Made anew for every case, so the variables are restored before the next case sets its own.
    EnvGuard env;
    env.set("MERIVANE_DB", c.merivane_db);
    env.set("XDG_DATA_HOME", c.xdg);
    env.set("HOME", c.home);
    auto got = database_path();
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.want.substr(1));
    } else {
      ASSERT_TRUE(got.has_value()) << c.want;
      EXPECT_EQ(*got, c.want);
    }
  }
}

}  // namespace
}  // namespace db
