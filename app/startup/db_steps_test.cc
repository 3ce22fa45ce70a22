#include "app/startup/db_steps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/command_test_fixture.h"
#include "db-loader/db_loader.h"
#include "db-writer/open/plan_access.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

class DbSteps : public CommandTest {
 protected:
  Reply run(bool writing, const DbWork& work) {
    Reply out;
    int settled = 0;
    Responder respond = [&](Reply r) {
      ++settled;
      out = std::move(r);
    };
    writing ? run_writing_command(*host_, respond, work) : run_reading_command(*host_, respond, work);
    EXPECT_EQ(settled, 1);
    return out;
  }

  std::int64_t version() { return schema_version(); }
};

TEST_F(DbSteps, AnswersAndWorkFailuresAreSettledOnce) {
  auto count_settings = [](sqlite::Connection& conn) -> std::expected<json, std::string> {
    return json(db::plan_rows::count(conn, "user_settings").value_or(-1));
  };
  for (bool writing : {true, false}) {
    auto r = run(writing, count_settings);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.json, "1");
    r = run(writing, [](sqlite::Connection&) -> std::expected<json, std::string> { return json(nullptr); });
    EXPECT_EQ(r.json, "null");
    // The kind travels with the refusal, not in its text.
    r = run(writing, [](sqlite::Connection&) -> WorkAnswer {
      const auto refusal = db::WriteError::confirm_required("2 change(s)");
      return std::unexpected(command_error_of(refusal, command_failure("cc_set_mode", "invalid: 2 change(s)")));
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)),
              (json{{"code", "confirm_required"}, {"detail", "cc_set_mode: invalid: 2 change(s)"}}));
    // A text that merely names a kind stays a plain error.
    r = run(writing, [](sqlite::Connection&) -> WorkAnswer {
      return std::unexpected(command_failure("cc_set_mode", "invalid: confirm_required: 2 change(s)"));
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)),
              (json{{"code", "error"}, {"detail", "cc_set_mode: invalid: confirm_required: 2 change(s)"}}));
  }
}

// A command that meets the plan file held by another program for longer than
// the busy wait is refused with the kind of that failure, the rule
// "plan_busy", beside the database's words, so the page can try again
// without reading them; once the other program lets go the same call is
// taken. A refusal of another cause carries no such kind.
TEST_F(DbSteps, APlanHeldByAnotherProgramIsRefusedAsBusy) {
  const json args = {{"body", {{"name", "Checking"}, {"type", "checking"}}}};
  {
    auto other = sqlite::Connection::open(path_, sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(other);
    ASSERT_TRUE(db::plan_rows::hold_write_lock(*other));
    const auto bytes = file_bytes();
    const Reply r = call("create_account", args);
    ASSERT_FALSE(r.ok);
    const json rejection = json::parse(r.json);
    EXPECT_EQ(rejection.value("rule", ""), "plan_busy") << r.json;
    EXPECT_EQ(rejection.value("code", ""), "error") << r.json;
    EXPECT_NE(rejection.value("detail", "").find("database is locked"), std::string::npos) << r.json;
    EXPECT_TRUE(file_bytes() == bytes) << "the plan file changed";
    ASSERT_TRUE(db::plan_rows::release_write_lock(*other));
  }
  EXPECT_TRUE(call("create_account", args).ok);
  const json refused = json::parse(call("create_account", {{"body", {{"type", "checking"}}}}).json);
  EXPECT_EQ(refused.value("rule", ""), "required") << refused.dump();
}

// A command of any kind that meets a plan of a newer version is refused with
// the kind of that failure, the rule "plan_newer", and the two versions,
// beside the sentence, so the page can word it and offer no "Try again"
// without reading the sentence. The file is left as it was.
TEST_F(DbSteps, APlanOfANewerVersionIsRefusedWithItsKindAndVersions) {
  set_schema_version(9);
  const auto bytes = file_bytes();
  const std::vector<std::pair<std::string, json>> calls = {
      {"list_accounts", json::object()},
      {"get_settings", json::object()},
      {"project", {{"req", json::object()}}},
      {"this_month", json::object()},
      {"strategy_cards", json::object()},
      {"strategy_preview", {{"body", {{"attack_order", {1}}}}}},
      {"create_account", {{"body", {{"name", "Checking"}, {"type", "checking"}}}}},
      {"mark_complete", {{"eventType", "bill"}, {"eventId", 1}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    const Reply r = call(name, args);
    ASSERT_FALSE(r.ok);
    const json rejection = json::parse(r.json);
    EXPECT_EQ(rejection.value("rule", ""), "plan_newer") << r.json;
    EXPECT_EQ(rejection.value("figures", json()), (json{{"found", 9}, {"supported", 8}})) << r.json;
    EXPECT_NE(rejection.value("detail", "").find(db::schema_too_new_text(9, 8)), std::string::npos) << r.json;
  }
  EXPECT_TRUE(file_bytes() == bytes) << "the plan file changed";
  // A refusal of another cause carries no such kind.
  set_schema_version(8);
  const json refused = json::parse(call("create_account", {{"body", {{"type", "checking"}}}}).json);
  EXPECT_EQ(refused.value("rule", ""), "required") << refused.dump();
  EXPECT_FALSE(refused.contains("figures") && refused["figures"].contains("found")) << refused.dump();
}

TEST_F(DbSteps, PathAndOpenFailuresStopBeforeTheWork) {
  bool ran = false;
  DbWork work = [&](sqlite::Connection&) -> std::expected<json, std::string> {
    ran = true;
    return json(nullptr);
  };
  host_->set_startup_blocked(true);
  auto r = run(true, work);
  host_->set_startup_blocked(false);
  EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)),
            (json{{"code", "error"}, {"detail", "Merivane is already open in another window. Close it first."}}));

  // A plan of a newer version: the sentence alone, from either open.
  set_schema_version(9);
  r = run(false, work);
  EXPECT_EQ(json::parse(r.json)["detail"], db::schema_too_new_text(9, 8)) << r.json;
  r = run(true, work);
  EXPECT_EQ(json::parse(r.json)["detail"], db::schema_too_new_text(9, 8)) << r.json;
  EXPECT_FALSE(ran);
}

TEST_F(DbSteps, OnlyTheWritingOpenUpgradesAnOlderFile) {
  std::filesystem::copy_file(std::string(MERIVANE_SOURCE_DIR) + "/db-writer/legacy/plan_v6.db", path_,
                             std::filesystem::copy_options::overwrite_existing);
  DbWork nothing = [](sqlite::Connection&) -> std::expected<json, std::string> { return json(nullptr); };
  EXPECT_FALSE(run(false, nothing).ok);
  EXPECT_EQ(version(), 6);
  EXPECT_TRUE(run(true, nothing).ok);
  EXPECT_EQ(version(), 8);
}

// A plan its owner made read-only (chmod 0400) is not written, even by root,
// whom the system lets write anything: the write bits decide. The command
// is refused with the read-only sentence and the file stays as it was.
TEST_F(DbSteps, APlanItsOwnerMadeReadOnlyIsNotWrittenEvenByRoot) {
  ASSERT_EQ(::chmod(path_.c_str(), 0400), 0);
  const auto before = file_bytes();
  auto r = call("create_account", {{"body", {{"name", "Savings"}, {"type", "savings"}}}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(json::parse(r.json)["detail"], db::read_only_text(path_));
  EXPECT_TRUE(file_bytes() == before);
  // Reading it still works.
  EXPECT_TRUE(call("list_accounts", json::object()).ok);
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
}

// A plan behind a folder this user may not enter is not "missing": the
// sentence names the closed folder. Run as another user, since root may
// enter any folder.
TEST_F(DbSteps, APlanBehindAFolderTheUserCannotEnterIsNamedSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to act as another user";
  constexpr uid_t kUser = 4242;
  const std::filesystem::path closed = dir_ / "closed";
  const std::filesystem::path inner = closed / "inner";
  std::filesystem::create_directories(inner);
  const std::string plan = (inner / "plan.db").string();
  ASSERT_TRUE(db::create_fresh_db(plan, host_->today()));
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);  // root's, closed to the user
  host_ = std::make_unique<testing_support::TestHost>(dir_, plan, host_->today());

  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(answer[0]);
    if (::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0) ::_exit(2);
    std::string text;
    dispatch(*host_, "list_accounts", json::object(), [&](Reply r) { text = r.json; });
    (void)!::write(answer[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(answer[1]);
  std::string got;
  char buf[1024];
  for (ssize_t n; (n = ::read(answer[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(answer[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(json::parse(got)["detail"], db::closed_above_text(plan, closed.string()));
}

}  // namespace
}  // namespace app
