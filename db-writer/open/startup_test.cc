// The start-up database step: the file's first build, its upgrade, and what
// goes to standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <fstream>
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

class StartupStep : public ::testing::Test {
 protected:
  // Runs the step on `path` (this test's plan file unless given) and answers
  // what it wrote to standard error.
  std::string start(const std::expected<std::string, std::string>& path) {
    ::testing::internal::CaptureStderr();
    (void)startup_open_database(path, testing::kToday);
    return ::testing::internal::GetCapturedStderr();
  }
  std::string start() { return start(path_); }

  void expect_new_plan_file() {
    auto conn = testing::open_plain(path_);
    EXPECT_EQ(int_of(conn, "PRAGMA user_version"), 8);
    EXPECT_EQ(rows_of(conn, "SELECT name FROM scenarios"), (std::vector<std::string>{"Current"}));
    EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM chart_series"), 1);
    EXPECT_EQ(testing::build_files_beside(path_), std::vector<std::string>{});
  }

  TempDir dir_;
  std::string path_ = dir_.file("deep/er/plan.db");
};

TEST_F(StartupStep, FirstStartBuildsTheFileAndTheSecondChangesNothing) {
  EXPECT_EQ(start(), "");
  expect_new_plan_file();
  const std::string built = read_bytes(path_);
  EXPECT_EQ(start(), "");
  EXPECT_EQ(read_bytes(path_), built);
  EXPECT_FALSE(fs::exists(safety_copy_path(path_)));
}

// The plan is the household's money: the folders the step makes for it and
// the file itself are its owner's only, whatever the umask; a folder that
// was already there keeps its bits.
TEST_F(StartupStep, ANewPlanAndItsNewFoldersAreTheOwnersOnly) {
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const mode_t old_umask = ::umask(022);
  EXPECT_EQ(start(), "");
  ::umask(old_umask);
  const fs::path file(path_);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(file.parent_path().parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir_.path()).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(StartupStep, StaleBuildFileAndEmptyFileAreBuiltOver) {
  fs::create_directories(fs::path(path_).parent_path());
  {
    // Builds a crash left, under the name of an earlier release and under
    // one of this one's.
    std::ofstream(path_ + ".creating") << "left by a crash";
    std::ofstream(path_ + ".creating-Xy12Zw") << "left by a crash";
  }
  std::ofstream{path_};  // an empty file holds no plan
  EXPECT_EQ(start(), "");
  expect_new_plan_file();
}

TEST_F(StartupStep, ExistingOlderFileIsUpgradedAndNewerFileLeftAlone) {
  fs::create_directories(fs::path(path_).parent_path());
  testing::write_v7_file(path_);
  // Made by the test under its own umask, the file was readable by others;
  // its folder is not the program's own and stays as the test made it.
  EXPECT_EQ(start(), "Merivane made your plan at " + path_ + " readable by you only.\n");
  {
    auto conn = testing::open_plain(path_);
    EXPECT_EQ(int_of(conn, "PRAGMA user_version"), 8);
    testing::exec_ok(conn, "PRAGMA user_version = 9");
  }
  const std::string newer = read_bytes(path_);
  // Said as the commands say it for this plan, with nothing before it.
  EXPECT_EQ(start(),
            "This database (schema v9) is newer than this version of Merivane supports (schema v8) — update the app "
            "before opening it.\n");
  EXPECT_EQ(read_bytes(path_), newer);
}

// A crash can leave a journal beside a plan file that the user then deletes
// to start over. SQLite would roll such a journal into whatever file next
// takes that name, so the old plan's pages would end up in the new one.
TEST_F(StartupStep, JournalOfADeletedFileDoesNotReachTheNewOne) {
  fs::create_directories(fs::path(path_).parent_path());
  const std::string old_plan = dir_.file("old.db");
  ASSERT_TRUE(create_fresh_db(old_plan, testing::kToday).has_value());
  {
    auto conn = testing::open_plain(old_plan);
    testing::exec_ok(conn, "UPDATE scenarios SET name = 'Old plan'");
    // A small cache makes the open transaction spill into the file, so its
    // journal is a hot one, as after a crash.
    testing::exec_ok(conn,
                     "PRAGMA cache_size = -1; BEGIN;"
                     "UPDATE scenarios SET name = 'crash';"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                     "INSERT INTO milestones (label, planned_month) SELECT printf('%0300d', i), '2025-01-01' FROM n;");
    ASSERT_TRUE(fs::exists(old_plan + "-journal"));
    fs::copy_file(old_plan + "-journal", path_ + "-journal");
    testing::exec_ok(conn, "ROLLBACK");
  }
  EXPECT_EQ(start(), "");
  auto conn = testing::open_plain(path_);
  EXPECT_EQ(rows_of(conn, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
  EXPECT_EQ(rows_of(conn, "SELECT name FROM scenarios"), (std::vector<std::string>{"Current"}));
  EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM milestones"), 0);
}

TEST_F(StartupStep, FolderThatCannotBeMadeIsReported) {
  const std::string blocker = dir_.file("a-file");
  std::ofstream{blocker} << "x";
  const std::string path = blocker + "/sub/plan.db";
  EXPECT_EQ(start(path), file_above_text(path, blocker) + "\n");
}

// A folder whose write bit its owner took away holds no new plan, whoever
// runs the step (root may write there, yet every later write to a plan in it
// would be refused): nothing is made in it, an empty file there is left as it
// is, and the user is told why in the words any user gets.
TEST_F(StartupStep, NoPlanIsMadeInAReadOnlyFolder) {
  for (const bool empty_file_there : {false, true}) {
    SCOPED_TRACE(empty_file_there ? "an empty file in its place" : "nothing in its place");
    TempDir dir;
    const std::string folder = dir.file("closed");
    const std::string path = folder + "/plan.db";
    fs::create_directories(folder);
    if (empty_file_there) std::ofstream{path};
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    ::testing::internal::CaptureStderr();
    const auto failure = startup_open_database(path, testing::kToday);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string sentence = cannot_create_in_read_only_folder_text(path);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->not_made, sentence);
    EXPECT_EQ(said, sentence + "\n");
    std::vector<std::string> there;
    for (const auto& entry : fs::directory_iterator(folder)) there.push_back(entry.path().filename().string());
    EXPECT_EQ(there, empty_file_there ? std::vector<std::string>{"plan.db"} : std::vector<std::string>{});
    if (empty_file_there) {
      EXPECT_EQ(fs::file_size(path), 0U);
    }
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  }
}

TEST_F(StartupStep, AFileThatAppearedFirstIsKept) {
  fs::create_directories(fs::path(path_).parent_path());
  ASSERT_TRUE(create_fresh_db(path_, testing::kToday).has_value());
  {
    auto conn = testing::open_plain(path_);
    testing::exec_ok(conn, "INSERT INTO milestones (label, planned_month) VALUES ('mine', '2025-01-01')");
  }
  const std::string mine = read_bytes(path_);
  EXPECT_TRUE(create_fresh_db(path_, testing::kToday).has_value());
  EXPECT_EQ(read_bytes(path_), mine);
}

TEST_F(StartupStep, AFileThatAppearsDuringTheBuildIsKept) {
  fs::create_directories(fs::path(path_).parent_path());
  const std::string theirs = dir_.file("theirs.db");
  ASSERT_TRUE(create_fresh_db(theirs, testing::kToday).has_value());
  {
    auto conn = testing::open_plain(theirs);
    testing::exec_ok(conn, "INSERT INTO milestones (label, planned_month) VALUES ('theirs', '2025-01-01')");
  }
  const std::string their_bytes = read_bytes(theirs);
  std::thread other([&] {
    while (testing::build_files_beside(path_).empty()) std::this_thread::yield();
    fs::rename(theirs, path_);
  });
  auto made = create_fresh_db(path_, testing::kToday);
  other.join();
  ASSERT_TRUE(made.has_value()) << made.error().text();
  EXPECT_EQ(read_bytes(path_), their_bytes);
  EXPECT_EQ(testing::build_files_beside(path_), std::vector<std::string>{});
}

TEST_F(StartupStep, APathThatCouldNotBeResolvedIsReportedAndNothingIsMade) {
  EXPECT_EQ(start(std::unexpected(std::string("app_data_dir: HOME is not set"))),
            "could not resolve the database path: app_data_dir: HOME is not set\n");
  EXPECT_FALSE(fs::exists(fs::path(path_).parent_path()));
}

// Start-up steps that overlap each build in a file of their own; one lands.
TEST_F(StartupStep, ConcurrentStepsBuildOneGoodFile) {
  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { (void)startup_open_database(path_, testing::kToday); });
  for (auto& t : threads) t.join();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("creation failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("migration failed"), std::string::npos) << log;
  expect_new_plan_file();
  auto conn = testing::open_plain(path_);
  EXPECT_EQ(rows_of(conn, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
}

}  // namespace
}  // namespace db
