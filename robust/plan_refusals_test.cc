// A plan the program cannot use is refused at every door that opens it with
// the sentence that names the cause and the way out (the one mapping of
// db::plan_refusal_text), never with the database library's words. Every
// command of the table runs with its first example (testdata/examples.json),
// so a command added later is walked without anyone remembering it:
// - on a file that is no plan, a folder where the plan should be and a
//   folder that cannot be made, by every command;
// - as a user who is not root, on a plan in a read-only folder and in a
//   folder of another user, by every command that writes.
// A command either answers (it did not need the plan) or refuses with the
// sentence, and what was on disk stays as it was.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/app.h"
#include "robust/harness.h"

namespace robust {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Door {
  std::string name;
  json args;
  bool writes = false;
};

// Each command of the table that works on the plan or the preferences, with
// its first example.
std::vector<Door> doors() {
  auto text = read_testdata("examples.json");
  EXPECT_TRUE(text) << text.error();
  const json examples = json::parse(text.value_or("{}"));
  std::vector<Door> out;
  for (const auto& [name, command] : app::command_table()) {
    if (acts_outside_the_plan(name) || !examples.contains(name)) continue;
    out.push_back({name, examples[name].at(0), command.access == app::Access::Write});
  }
  return out;
}

// What one door answered: null when it answered, else its refusal's text.
json answer_of(app::Host& host, const Door& door) {
  const Outcome outcome = call(host, door.name, door.args);
  if (outcome.reply.ok) return nullptr;
  const json value = json::parse(outcome.reply.json);
  return value.is_object() ? json(value.value("detail", "")) : value;
}

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PlanRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/merivane-plan-refusals-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    app::disable_instance_detection();
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
      if (entry.is_directory(ec)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
  }

  // Runs every door on `plan` and holds each refusal to `sentence`.
  void expect_refusals(const std::string& plan, const std::string& sentence) {
    const fs::path app_data = dir_ / "app-data";
    fs::create_directories(app_data);
    RecordingHost host(app_data, plan);
    bool refused_read = false;
    bool refused_write = false;
    for (const Door& door : doors()) {
      const json got = answer_of(host, door);
      if (got.is_null()) continue;
      (door.writes ? refused_write : refused_read) = true;
      EXPECT_EQ(got, sentence) << door.name << " " << abbreviate(door.args);
    }
    EXPECT_TRUE(refused_write) << "no command that writes opened the plan";
    EXPECT_TRUE(refused_read) << "no command that reads opened the plan";
  }

  fs::path dir_;
};

TEST_F(PlanRefusals, APlanThatCannotBeOpenedIsRefusedWithItsCause) {
  std::mt19937 random(7);
  std::string noise(100'000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string damaged = (dir_ / "damaged.db").string();
  std::ofstream(damaged, std::ios::binary) << noise;
  expect_refusals(damaged, db::damaged_text(damaged));
  EXPECT_EQ(bytes_of(damaged), noise);

  const std::string folder = (dir_ / "folder.db").string();
  fs::create_directory(folder);
  expect_refusals(folder, db::folder_in_place_text(folder));
  EXPECT_TRUE(fs::is_empty(folder));

  // A file stands where a folder above the plan should be made.
  std::ofstream(dir_ / "in-the-way") << "x";
  const std::string unmakeable = (dir_ / "in-the-way" / "data" / "plan.db").string();
  expect_refusals(unmakeable, db::missing_folder_text(unmakeable));
  EXPECT_EQ(bytes_of((dir_ / "in-the-way").string()), "x");
}

// A plan the user may write in a folder that user may not write: every write
// would fail at its journal. Root may write anything, so the doors run in a
// child that is another user.
TEST_F(PlanRefusals, APlanWhoseFolderCannotBeWrittenIsRefusedAtEveryWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to act as two users";
  constexpr uid_t kUser = 4242;
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  struct Case {
    std::string folder;
    uid_t folder_owner;
    mode_t folder_mode;
    std::string (*sentence)(const std::string&);
  };
  const Case cases[] = {
      {"read-only", kUser, 0555, db::read_only_folder_text},
      {"of-root", 0, 0755, db::folder_owned_by_other_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = dir_ / c.folder;
    fs::create_directory(folder);
    const std::string plan = (folder / "plan.db").string();
    ASSERT_TRUE(db::create_fresh_db(plan, today()));
    ASSERT_EQ(::chown(plan.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const fs::path app_data = dir_ / (c.folder + "-app-data");
    fs::create_directory(app_data);
    ASSERT_EQ(::chown(app_data.c_str(), kUser, kUser), 0);
    const std::string before = bytes_of(plan);

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      if (::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0) ::_exit(2);
      RecordingHost host(app_data, plan);
      json answers = json::object();
      for (const Door& door : doors()) {
        if (door.writes) answers[door.name] = answer_of(host, door);
      }
      const std::string text = answers.dump();
      (void)!::write(pipe_fds[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const json answers = json::parse(got);
    bool refused = false;
    for (const auto& [name, answer] : answers.items()) {
      if (answer.is_null()) continue;
      refused = true;
      EXPECT_EQ(answer, c.sentence(plan)) << name;
    }
    EXPECT_TRUE(refused) << "no command that writes opened the plan";
    EXPECT_EQ(bytes_of(plan), before);
    // The folder lost the bits of others, and gained none.
    EXPECT_EQ(fs::status(folder).permissions(),
              fs::perms{c.folder_owner == kUser ? c.folder_mode & 0700 : c.folder_mode});
  }
}

}  // namespace
}  // namespace robust
