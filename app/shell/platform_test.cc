// The environment's folders and plan file, as the programs' hosts answer
// them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/startup/db_steps.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
 public:
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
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

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "merivane-platform-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(PlanPath, FollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> merivane_db, xdg, home;
    std::string want;  // "!" + error for a failure
  };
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
    EnvGuard env;
    env.set("MERIVANE_DB", c.merivane_db);
    env.set("XDG_DATA_HOME", c.xdg);
    env.set("HOME", c.home);
    auto got = plan_path_from_environment(user_app_data_dir());
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.want.substr(1));
    } else {
      ASSERT_TRUE(got.has_value()) << c.want;
      EXPECT_EQ(*got, c.want);
    }
  }
}

// An override that is set but empty must not send writes to the default
// plan file, nor to a temporary database, nor build anything in the working
// folder.
TEST(PlanPath, EmptyOverrideOpensAndBuildsNothing) {
  TempDir work;
  TempDir data_home;
  EnvGuard env;
  env.set("MERIVANE_DB", std::string());
  env.set("XDG_DATA_HOME", data_home.path().string());
  const fs::path old_cwd = fs::current_path();
  fs::current_path(work.path());
  const auto path = plan_path_from_environment(user_app_data_dir());
  ::testing::internal::CaptureStderr();
  (void)db::startup_open_database(path, engine::make_date(2026, 6, 15));
  const std::string log = ::testing::internal::GetCapturedStderr();
  auto opened = open_for_writing(path.value_or("?"), engine::make_date(2026, 6, 15));
  fs::current_path(old_cwd);

  EXPECT_EQ(log, "first-run database creation failed: sqlite: unable to open database file: \n");
  ASSERT_FALSE(opened.has_value());
  // A failure of the system, not a refusal of what the user typed.
  EXPECT_EQ(opened.error(), system_failure("open db: sqlite: unable to open database file: "));
  EXPECT_TRUE(fs::is_empty(work.path()));
  EXPECT_TRUE(fs::is_empty(data_home.path()));
}

}  // namespace
}  // namespace app
