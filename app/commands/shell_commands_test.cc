// The shell's commands through the dispatcher, as the page reaches them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "app/app.h"
#include "app/shell/prefs.h"
#include "db-writer/open/plan_access.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A host whose main thread is the test: posted work waits in a queue until
// the test pumps it, as a main loop would run it.
class QueueHost : public Host {
 public:
  // `dir` is the app-data folder, or why there is none.
  explicit QueueHost(std::expected<fs::path, std::string> dir) : dir_(std::move(dir)) {}
  std::expected<fs::path, std::string> app_data_dir() override { return dir_; }
  std::expected<std::string, std::string> plan_path() override {
    if (!dir_) return std::unexpected(dir_.error());
    return (*dir_ / "plan.db").string();
  }
  engine::Date today() override { return engine::make_date(2026, 6, 15); }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int code) override { exits.push_back(code); }
  void post_to_main(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    ready_.notify_one();
  }
  // Runs posted work until `done` holds or the time is up.
  void pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return;
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
    }
  }
  std::vector<int> exits;

 private:
  std::expected<fs::path, std::string> dir_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

class ShellCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("merivane-shell-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    host_ = std::make_unique<QueueHost>(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Reply call(std::string_view name, const json& args) {
    std::optional<Reply> got;
    dispatch(*host_, name, args, [&](Reply r) { got = std::move(r); });
    host_->pump_until([&] { return got.has_value(); });
    EXPECT_TRUE(got) << name << " never answered";
    return got.value_or(Reply{});
  }

  fs::path dir_;
  std::unique_ptr<QueueHost> host_;
};

TEST_F(ShellCommands, QuitAnswersNullAndEndsWithZero) {
  for (std::string_view name : {"quit_app", "startup_quit"}) {
    host_->exits.clear();
    Reply r = call(name, json::object());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.json, "null");
    EXPECT_EQ(host_->exits, std::vector<int>{0}) << name;
  }
}

TEST_F(ShellCommands, PreferencesRoundTrip) {
  EXPECT_EQ(call("get_app_prefs", json::object()).json,
            R"({"current_version":")" MERIVANE_VERSION
            R"(","last_check":null,"skipped_version":null,"update_check":null})");
  EXPECT_FALSE(fs::exists(prefs_path(dir_)));

  Reply set = call("set_update_check", {{"enabled", false}});
  EXPECT_TRUE(set.ok);
  EXPECT_EQ(set.json, R"({"current_version":")" MERIVANE_VERSION
                      R"(","last_check":null,"skipped_version":null,"update_check":false})");
  Reply skip = call("skip_update_version", {{"version", ""}});
  EXPECT_TRUE(skip.ok);
  EXPECT_EQ(skip.json, "null");
  EXPECT_EQ(call("get_app_prefs", json::object()).json,
            R"({"current_version":")" MERIVANE_VERSION
            R"(","last_check":null,"skipped_version":"","update_check":false})");
}

TEST_F(ShellCommands, MalformedFileIsReplacedByTheNextChange) {
  fs::create_directories(dir_);
  std::ofstream(prefs_path(dir_)) << "{\"update_check\": tru";
  EXPECT_EQ(call("set_update_check", {{"enabled", true}}).json,
            R"({"current_version":")" MERIVANE_VERSION
            R"(","last_check":null,"skipped_version":null,"update_check":true})");
  EXPECT_EQ(load_prefs(dir_), (Prefs{true, {}, {}}));
}

TEST_F(ShellCommands, RefusalsAreRecordsOfTheirText) {
  std::ofstream(dir_.string()) << "a file where the folder should be";
  struct Case {
    std::string name;
    json args;
    std::string starts;
  } cases[] = {
      {"set_update_check", json::object(), "set_update_check: enabled required"},
      {"set_update_check", {{"enabled", "yes"}}, "set_update_check: enabled must be true or false"},
      {"skip_update_version", {{"version", 140}}, "skip_update_version: version must be text"},
      {"skip_update_version", {{"version", std::string(100'000, '9')}}, "bad version: "},
      {"skip_update_version", {{"version", "1.2.3-" + std::string(100'000, 'a')}}, "bad version: "},
      {"skip_update_version", {{"version", std::string("1.4.0\0x", 7)}}, "bad version: "},
      {"skip_update_version", {{"version", "v1.4.0"}}, "bad version: "},
      {"check_for_update", {{"manual", "yes"}}, "check_for_update: manual must be true or false"},
      {"open_download", json::object(), "open_download: version required"},
      {"open_download", {{"version", " 1.4.0"}}, "bad version: "},
      {"open_download", {{"version", "1.4.0-rc.1"}}, "not a release version: 1.4.0-rc.1"},
      {"set_update_check", {{"enabled", true}}, db::settings_file_above_text(prefs_path(dir_).string(), dir_.string())},
      {"skip_update_version",
       {{"version", "1.4.0"}},
       db::settings_file_above_text(prefs_path(dir_).string(), dir_.string())},
  };
  for (const Case& c : cases) {
    Reply r = call(c.name, c.args);
    EXPECT_FALSE(r.ok) << c.name << " " << c.args.dump();
    // Every refusal is answered as a record, the shell's own as the
    // arguments' are; none of these is a failure of the system.
    const json rejection = json::parse(r.json);
    ASSERT_TRUE(rejection.is_object()) << r.json;
    EXPECT_TRUE(rejection.value("detail", "").starts_with(c.starts)) << c.name << ": " << r.json;
    EXPECT_NE(rejection.value("rule", ""), "system") << c.name << ": " << r.json;
  }
  fs::remove(dir_);
}

// With no app-data folder there is no preferences file: reading and saving
// both fail with the reason, and a file in the working folder is never taken
// for the user's.
TEST_F(ShellCommands, WithoutAnAppDataFolderPreferencesFailWithTheReason) {
  fs::create_directories(dir_);
  const std::string planted = R"({"update_check": true, "skipped_version": "9.9.9", "last_check": null})";
  std::ofstream(dir_ / "app-prefs.json") << planted;
  const fs::path was = fs::current_path();
  fs::current_path(dir_);
  host_ = std::make_unique<QueueHost>(std::unexpected(std::string("HOME is not set")));
  const std::pair<std::string, json> calls[] = {
      {"get_app_prefs", json::object()},
      {"set_update_check", {{"enabled", false}}},
      {"skip_update_version", {{"version", "1.4.0"}}},
      {"check_for_update", {{"manual", true}}},
  };
  for (const auto& [name, args] : calls) {
    Reply r = call(name, args);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(json::parse(r.json),
              json({{"code", "error"}, {"detail", "app_data_dir: HOME is not set"}, {"rule", "system"}}))
        << name;
  }
  fs::current_path(was);
  std::ifstream in(dir_ / "app-prefs.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), planted);
  EXPECT_FALSE(fs::exists(dir_ / "app-prefs.json.tmp"));
}

// Without consent and not asked for by hand, the check answers null from its
// task without asking the site or touching the file.
TEST_F(ShellCommands, CheckWithoutConsentAnswersNullThroughTheMainLoop) {
  for (json args : {json::object(), json{{"manual", nullptr}}, json{{"manual", false}}, json(nullptr)}) {
    Reply r = call("check_for_update", args);
    EXPECT_TRUE(r.ok) << args.dump();
    EXPECT_EQ(r.json, "null");
  }
  EXPECT_FALSE(fs::exists(prefs_path(dir_)));
}

TEST_F(ShellCommands, StartupCommandsAnswerTheState) {
  EXPECT_EQ(call("startup_state", json::object()).json, R"({"blocked":false})");
  EXPECT_EQ(call("startup_retry", json::object()).json, R"({"blocked":false})");
}

// A first start that could not make the plan says why in the start-up
// answer at once, in the sentence every command would give; once a later
// start made it, the answer is the plain one again.
TEST_F(ShellCommands, TheStartupStateSaysWhyTheFirstStartCouldNotMakeThePlan) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "in-the-way") << "a file where a folder should be";
  host_ = std::make_unique<QueueHost>(dir_ / "in-the-way" / "data");
  const std::string plan = (dir_ / "in-the-way" / "data" / "plan.db").string();
  run_startup_database_step(*host_);
  // The file is named as what stands in the way, not taken for a missing folder.
  const std::string file = (dir_ / "in-the-way").string();
  EXPECT_EQ(json::parse(call("startup_state", json::object()).json),
            json({{"blocked", false}, {"plan_not_made", db::file_above_text(plan, file)}}));
  EXPECT_EQ(json::parse(call("list_accounts", json::object()).json)["detail"], db::file_above_text(plan, file));
  EXPECT_EQ(
      json::parse(call("create_account", json{{"body", {{"name", "Checking"}, {"type", "checking"}}}}).json)["detail"],
      db::file_above_text(plan, file));

  fs::remove(dir_ / "in-the-way");
  fs::create_directories(dir_ / "in-the-way" / "data");
  run_startup_database_step(*host_);
  EXPECT_EQ(call("startup_state", json::object()).json, R"({"blocked":false})");
}

// A plan that is there but that no read can open (a damaged file, one of a
// newer version) is said at once by the start-up answer, in the sentence
// every command gives, and left as it was; a plan that can still be read
// (read-only) is not, and a plan put right meanwhile opens.
TEST_F(ShellCommands, TheStartupStateSaysWhyThePlanThereCannotBeOpened) {
  fs::create_directories(dir_);
  const std::string plan = (dir_ / "plan.db").string();
  {
    std::ofstream out(plan);
    out << std::string(4096, 'x');
  }
  fs::permissions(plan, fs::perms(0644));
  ::testing::internal::CaptureStderr();
  run_startup_database_step(*host_);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(json::parse(call("startup_state", json::object()).json),
            json({{"blocked", false}, {"plan_not_opened", db::damaged_text(plan)}}));
  EXPECT_EQ(json::parse(call("startup_retry", json::object()).json),
            json({{"blocked", false}, {"plan_not_opened", db::damaged_text(plan)}}));
  EXPECT_EQ(json::parse(call("list_accounts", json::object()).json)["detail"], db::damaged_text(plan));
  EXPECT_EQ(fs::status(plan).permissions(), fs::perms(0644));
  EXPECT_EQ(fs::file_size(plan), 4096u);

  // Put right (a new plan in its place): the plain answer again.
  fs::remove(plan);
  run_startup_database_step(*host_);
  ASSERT_EQ(call("startup_state", json::object()).json, R"({"blocked":false})");
  ASSERT_TRUE(call("list_accounts", json::object()).ok);

  // Read-only: shown, each change refused on its own.
  fs::permissions(plan, fs::perms(0400));
  ::testing::internal::CaptureStderr();
  run_startup_database_step(*host_);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(call("startup_state", json::object()).json, R"({"blocked":false})");
  EXPECT_TRUE(call("list_accounts", json::object()).ok);
}

}  // namespace
}  // namespace app
