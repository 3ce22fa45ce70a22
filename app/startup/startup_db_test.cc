// The start-up gate over a host's blocked flag and plan file.
#include "app/startup/startup_db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/command_test_fixture.h"
#include "app/startup/db_steps.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A gate that finds no other copy: no names to look for, no lock file.
class StartupDatabase : public testing_support::CommandTest {
 protected:
  std::int64_t version() {
    auto conn = sqlite::Connection::open(path_, sqlite::OpenMode::ReadOnly);
    return conn ? db::plan_rows::schema_version(*conn).value_or(-1) : -1;
  }

  StartupGate gate_{InstanceMatcher{}};
};

TEST_F(StartupDatabase, ABlockedHostIsRefusedUntilARetryHasBuiltTheFile) {
  fs::remove(path_);
  const StartupHooks hooks = database_startup_hooks(*host_);
  host_->set_startup_blocked(true);
  auto refused = resolve_database_path(*host_);
  ASSERT_FALSE(refused.has_value());
  // A sentence for the user as it is, no failure of the system.
  EXPECT_EQ(refused.error(), CommandError(std::string(kStartupBlockedText)));
  EXPECT_EQ(StartupGate::state(hooks).dump(), R"({"blocked":true})");
  EXPECT_FALSE(fs::exists(path_));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(gate_.retry(hooks).dump(), R"({"blocked":false})");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(host_->startup_blocked());
  EXPECT_EQ(resolve_database_path(*host_), path_);
  EXPECT_EQ(version(), 8);
}

// Commands are refused until the retried step is done, so none reaches a
// file that is still being upgraded.
TEST_F(StartupDatabase, RetryClearsTheBlockOnlyOnceTheStepIsDone) {
  fs::copy_file(std::string(MERIVANE_SOURCE_DIR) + "/db-writer/legacy/plan_v6.db", path_,
                fs::copy_options::overwrite_existing);
  host_->set_startup_blocked(true);
  std::atomic<bool> finished{false};
  ::testing::internal::CaptureStderr();
  std::thread retry([&] {
    gate_.retry(database_startup_hooks(*host_));
    finished = true;
  });
  bool seen_open = false;
  while (!seen_open) {
    const bool was_finished = finished.load();
    if (resolve_database_path(*host_).has_value()) {
      seen_open = true;
      EXPECT_EQ(version(), 8);
    } else {
      EXPECT_FALSE(was_finished) << "still refused after the retry returned";
    }
  }
  retry.join();
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace app
