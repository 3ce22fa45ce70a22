// A plan the program cannot use is refused at every door that opens it with
// the sentence that names the cause and the way out (the one mapping of
// db::plan_refusal_text), never with the database library's words. Every
// command of the table runs with its first example (testdata/examples.json),
// so a command added later is walked without anyone remembering it:
// - on a file that is no plan, a folder where the plan should be and a
//   folder that cannot be made, by every command;
// - as a user who is not root, on a plan in a read-only folder and in a
//   folder of another user, by every command that writes;
// - as a user who is not root, with no plan yet in a folder where it cannot
//   be made, and on a plan of an earlier version that cannot be brought up
//   to date (read-only, another user's, a full disk), by every command;
// - on a pipe or a device where the plan should be, a plan of a newer
//   version, and no plan yet where one can be made, by every command;
// - as a user who is not root, on a plan that user may not read, and on a
//   plan of an earlier version whose safety copy cannot be written, by every
//   command.
// A command either answers (it did not need the plan) or refuses with the
// sentence, and what was on disk stays as it was.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/app.h"
#include "app/shell/prefs.h"
#include "db-loader/db_loader.h"
#include "db-writer/plan_rows.h"
#include "robust/harness.h"
#include "sqlite/sqlite.h"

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
    out.push_back({name, examples[name].at(0), app::opens_for_writing(command.access)});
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
  EXPECT_EQ(file_bytes(damaged), noise);

  const std::string folder = (dir_ / "folder.db").string();
  fs::create_directory(folder);
  expect_refusals(folder, db::folder_in_place_text(folder));
  EXPECT_TRUE(fs::is_empty(folder));

  // A file stands where a folder above the plan should be made.
  std::ofstream(dir_ / "in-the-way") << "x";
  const std::string unmakeable = (dir_ / "in-the-way" / "data" / "plan.db").string();
  expect_refusals(unmakeable, db::file_above_text(unmakeable, (dir_ / "in-the-way").string()));
  EXPECT_EQ(file_bytes((dir_ / "in-the-way").string()), "x");

  // A pipe (opening one to read waits for a writer that never comes) and a
  // device (/dev/null reads as an empty plan that keeps no write).
  const std::string pipe = (dir_ / "pipe.db").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  expect_refusals(pipe, db::not_a_plan_file_text(pipe));
  const std::string device = (dir_ / "device.db").string();
  fs::create_symlink("/dev/null", device);
  expect_refusals(device, db::not_a_plan_file_text(device));

  // A plan of a newer version: the page knows the sentence, with nothing in
  // front of it.
  const std::string newer = (dir_ / "newer.db").string();
  ASSERT_TRUE(db::create_fresh_db(newer, today()));
  {
    auto conn = sqlite::Connection::open(newer, sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(conn && db::plan_rows::set_schema_version(*conn, 9));
  }
  const std::string newer_bytes = file_bytes(newer);
  expect_refusals(newer, db::schema_too_new_text(9, loader::kSchemaVersion));
  EXPECT_TRUE(same_bytes(newer, newer_bytes)) << "the newer plan changed";
}

// No plan yet where one can be made: the runner started without its
// start-up step, which would have made it. Every command says so and how it
// will be, in a folder that is there and in one not made yet. Each door runs
// on no plan: one that makes it (the start-up step) answers.
TEST_F(PlanRefusals, NoPlanYetIsRefusedAsSuchByEveryCommand) {
  for (const fs::path& plan_at : {dir_ / "here" / "plan.db", dir_ / "not-yet" / "data" / "plan.db"}) {
    const std::string plan = plan_at.string();
    SCOPED_TRACE(plan);
    const fs::path app_data = dir_ / "app-data";
    fs::create_directories(app_data);
    RecordingHost host(app_data, plan);
    bool refused_read = false;
    bool refused_write = false;
    for (const Door& door : doors()) {
      fs::remove_all(dir_ / "not-yet");
      fs::remove_all(dir_ / "here");
      fs::create_directory(dir_ / "here");
      const json got = answer_of(host, door);
      if (got.is_null()) continue;
      (door.writes ? refused_write : refused_read) = true;
      EXPECT_EQ(got, db::no_plan_yet_text(plan)) << door.name << " " << abbreviate(door.args);
      EXPECT_FALSE(fs::exists(plan)) << door.name << " made the plan";
    }
    EXPECT_TRUE(refused_write) << "no command that writes opened the plan";
    EXPECT_TRUE(refused_read) << "no command that reads opened the plan";
  }
}

// A plan whose header is sound but a page inside it is damaged opens, and
// the damage is met only by the work that reads that page: whatever a
// command's own words for the failure, it names the damaged plan. Each door
// runs on its own copy of the damaged plan and of the sound one: it answers
// as on the sound plan, or refuses with the sentence and leaves the file as
// it was.
TEST_F(PlanRefusals, DamageInsideAPlanIsRefusedAsADamagedPlan) {
  const std::string sound = (dir_ / "sound.db").string();
  ASSERT_TRUE(make_start_plan(sound));
  const std::string sound_bytes = file_bytes(sound);
  std::vector<std::int64_t> roots;
  {
    auto conn = sqlite::Connection::open(sound, sqlite::OpenMode::ReadOnly);
    ASSERT_TRUE(conn);
    auto offsets = db::plan_rows::root_page_offsets(*conn);
    ASSERT_TRUE(offsets) << offsets.error().message;
    roots = std::move(*offsets);
  }
  // Noise over whole pages: four at the third page, four in the middle of the
  // file, and the first page of every table and index (so the first read
  // of each command, whichever table it reads, meets it).
  struct Damage {
    std::vector<std::size_t> offsets;
    std::size_t pages;
  };
  const Damage damages[] = {
      {{std::size_t{8192}}, 4},
      {{sound_bytes.size() / 2 / 4096 * 4096}, 4},
      {std::vector<std::size_t>(roots.begin(), roots.end()), 1},
  };
  std::vector<std::string> damaged;
  for (const Damage& damage : damages) {
    std::string bytes = sound_bytes;
    for (const std::size_t offset : damage.offsets) {
      if (offset == 0) continue;  // the file's header page stays: the plan opens
      ASSERT_GE(bytes.size(), offset + damage.pages * 4096);
      std::mt19937 random(static_cast<unsigned>(offset));
      for (std::size_t i = offset; i < offset + damage.pages * 4096; ++i) bytes[i] = static_cast<char>(random());
    }
    damaged.push_back(std::move(bytes));
  }
  const fs::path app_data = dir_ / "app-data";
  fs::create_directories(app_data);
  const std::string plan = (dir_ / "plan.db").string();
  RecordingHost host(app_data, plan);
  bool refused_read = false;
  bool refused_write = false;
  for (const Door& door : doors()) {
    ASSERT_TRUE(copy_plan(sound, plan));
    const json on_sound = answer_of(host, door);
    for (const std::string& bytes : damaged) {
      fs::remove(plan);
      std::ofstream(plan, std::ios::binary) << bytes;
      const json got = answer_of(host, door);
      if (got == on_sound) continue;
      (door.writes ? refused_write : refused_read) = true;
      EXPECT_EQ(got, db::damaged_text(plan)) << door.name << " " << abbreviate(door.args);
      EXPECT_TRUE(same_bytes(plan, bytes)) << door.name << " changed the damaged plan";
    }
  }
  EXPECT_TRUE(refused_write) << "no command that writes met the damage";
  EXPECT_TRUE(refused_read) << "no command that reads met the damage";
}

// The doors' answers by name, run in a child process that is stopped after
// `deadline`: a door that has not settled by then answers "no answer" (and
// no door after it runs), so a door that waits is named rather than holding
// the run. With `as_user` the child is a user who is not root: root may
// read, write and enter any folder, so as root the child becomes kUser; any
// other user stays who it is.
constexpr uid_t kUser = 4242;
constexpr std::string_view kNoAnswer = "no answer";

json answers_in_child(const fs::path& app_data, const std::string& plan, const std::vector<Door>& which, bool as_user,
                      std::chrono::seconds deadline = std::chrono::seconds(120)) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    if (as_user && ::geteuid() == 0 &&
        (::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0)) {
      ::_exit(2);
    }
    RecordingHost host(app_data, plan);
    for (const Door& door : which) {
      const std::string line = json{{door.name, answer_of(host, door)}}.dump() + "\n";
      (void)!::write(pipe_fds[1], line.data(), line.size());
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::string got;
  bool stopped = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{pipe_fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
      ::kill(pid, SIGKILL);
      stopped = true;
      break;
    }
    char buf[4096];
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(stopped || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "the child failed";
  json answers = json::object();
  std::istringstream lines(got);
  for (std::string line; std::getline(lines, line);) answers.update(json::parse(line));
  if (stopped) {
    const auto waiting = std::ranges::find_if(which, [&](const Door& door) { return !answers.contains(door.name); });
    if (waiting != which.end()) answers[waiting->name] = kNoAnswer;
  }
  return answers;
}

json answers_as_user(const fs::path& app_data, const std::string& plan, const std::vector<Door>& which) {
  return answers_in_child(app_data, plan, which, true);
}

json answers_as_user(const fs::path& app_data, const std::string& plan, bool writes_only) {
  std::vector<Door> which;
  for (Door& door : doors()) {
    if (!writes_only || door.writes) which.push_back(std::move(door));
  }
  return answers_as_user(app_data, plan, which);
}

// This process's user, or kUser in the child of root.
uid_t door_user() { return ::geteuid() == 0 ? kUser : ::geteuid(); }

// Holds every refusal among `answers` to `sentence`, and that some door that
// writes (and, unless `writes_only`, some that reads) refused.
void expect_every_refusal(const json& answers, const std::string& sentence, bool writes_only) {
  bool refused_read = false;
  bool refused_write = false;
  const auto all = doors();
  for (const auto& [name, answer] : answers.items()) {
    if (answer.is_null()) continue;
    const auto door = std::ranges::find(all, name, &Door::name);
    ASSERT_NE(door, all.end()) << name;
    (door->writes ? refused_write : refused_read) = true;
    EXPECT_EQ(answer, sentence) << name;
  }
  EXPECT_TRUE(refused_write) << "no command that writes opened the plan";
  if (!writes_only) {
    EXPECT_TRUE(refused_read) << "no command that reads opened the plan";
  }
}

// A folder for the doors' preferences, the door user's.
fs::path app_data_for(const fs::path& dir, const std::string& name) {
  const fs::path app_data = dir / (name + "-app-data");
  fs::create_directory(app_data);
  EXPECT_EQ(::chown(app_data.c_str(), door_user(), door_user()), 0);
  return app_data;
}

// A plan this user may not read: the user's own with bits that let nobody
// read it (0000, write-only 0200), and another user's that others may not
// read. Every command, reading or writing, says it cannot be read and how to
// mend that, and the plan stays as it was.
TEST_F(PlanRefusals, APlanThisUserCannotReadIsRefusedWithItsCause) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  struct Case {
    std::string folder;
    mode_t file_mode;
    bool of_other;
    std::string (*sentence)(const std::string&);
  };
  const Case cases[] = {
      {"closed", 0000, false, db::unreadable_text},
      {"write-only", 0200, false, db::unreadable_text},
      {"of-root", 0600, true, db::unreadable_of_other_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    if (c.of_other && ::geteuid() != 0) continue;  // only root can give a file away
    const fs::path folder = dir_ / c.folder;
    fs::create_directory(folder);
    const std::string plan = (folder / "plan.db").string();
    ASSERT_TRUE(db::create_fresh_db(plan, today()));
    const std::string before = file_bytes(plan);
    const uid_t file_owner = c.of_other ? 0 : door_user();
    ASSERT_EQ(::chown(plan.c_str(), file_owner, file_owner), 0);
    ASSERT_EQ(::chmod(plan.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), door_user(), door_user()), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

    const json answers = answers_as_user(app_data_for(dir_, c.folder), plan, false);
    expect_every_refusal(answers, c.sentence(plan), false);
    EXPECT_EQ(fs::status(plan).permissions(), fs::perms{c.file_mode});
    EXPECT_TRUE(same_bytes(plan, before)) << "the plan changed";
  }
}

// A plan this user may read but not write: a read-only file, another user's
// file that others may read, and a plan the user may write in a folder that
// user may not write (every write would fail at its journal). Every command
// that writes names the cause and the way out, every command that reads
// answers, and the plan stays as it was.
TEST_F(PlanRefusals, APlanThisUserCannotWriteIsRefusedAtEveryWrite) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  struct Case {
    std::string folder;
    bool folder_of_other;
    mode_t folder_mode;
    bool file_of_other;
    mode_t file_mode;
    std::string (*sentence)(const std::string&);
  };
  const Case cases[] = {
      {"read-only", false, 0555, false, 0600, db::read_only_folder_text},
      {"of-root", true, 0755, false, 0600, db::folder_owned_by_other_text},
      {"read-only-file", false, 0700, false, 0400, db::read_only_text},
      {"file-of-root", false, 0755, true, 0644, db::owned_by_other_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    if ((c.folder_of_other || c.file_of_other) && ::geteuid() != 0) continue;  // only root can give files away
    const fs::path folder = dir_ / c.folder;
    fs::create_directory(folder);
    const std::string plan = (folder / "plan.db").string();
    ASSERT_TRUE(db::create_fresh_db(plan, today()));
    const uid_t folder_owner = c.folder_of_other ? 0 : door_user();
    const uid_t file_owner = c.file_of_other ? 0 : door_user();
    ASSERT_EQ(::chown(plan.c_str(), file_owner, file_owner), 0);
    ASSERT_EQ(::chmod(plan.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), folder_owner, folder_owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const std::string before = file_bytes(plan);

    std::vector<Door> all = doors();
    const json answers = answers_as_user(app_data_for(dir_, c.folder), plan, all);
    json writes = json::object();
    bool read = false;
    for (const Door& door : all) {
      const json& got = answers.at(door.name);
      if (door.writes) {
        writes[door.name] = got;
      } else {
        EXPECT_NE(got, c.sentence(plan)) << door.name << " refused a read";
        read |= got.is_null();
      }
    }
    expect_every_refusal(writes, c.sentence(plan), true);
    EXPECT_TRUE(read) << "no command that reads answered";
    EXPECT_EQ(file_bytes(plan), before);
    // The folder is not the program's own: its bits stay as the user set them.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms{c.folder_mode});
    EXPECT_EQ(fs::status(plan).permissions(), fs::perms{c.file_mode});
  }
}

// A write a crash cut short leaves a journal beside the plan (a hot
// journal) that the next open must roll back before it may read: with the
// plan or its folder read-only, or the plan another user's, that cannot be
// done, so every command, reading or writing, names what stops the write
// (never the library's "attempt to write a readonly database"), and nothing
// is lost: the journal stays.
TEST_F(PlanRefusals, APlanWithACrashedWriteThatCannotBeRolledBackIsRefusedWithItsCause) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  struct Case {
    std::string folder;
    mode_t folder_mode;
    mode_t file_mode;
    bool file_of_other;
    std::string (*sentence)(const std::string&);
  };
  const Case cases[] = {
      {"read-only-file", 0700, 0444, false, db::read_only_text},
      {"read-only-folder", 0555, 0600, false, db::read_only_folder_text},
      {"file-of-root", 0755, 0644, true, db::owned_by_other_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    if (c.file_of_other && ::geteuid() != 0) continue;  // only root can give files away
    const fs::path folder = dir_ / c.folder;
    fs::create_directory(folder);
    const std::string plan = (folder / "plan.db").string();
    ASSERT_TRUE(db::create_fresh_db(plan, today()));
    // A writer that dies in the middle of a write larger than its cache, so
    // the plan holds some of the new pages and the journal the old ones.
    const pid_t writer = ::fork();
    if (writer == 0) {
      auto conn = sqlite::Connection::open(plan, sqlite::OpenMode::ReadWrite);
      if (!conn || !conn->exec("PRAGMA cache_size = 8; BEGIN; CREATE TABLE crashed (x BLOB); "
                               "INSERT INTO crashed VALUES (zeroblob(1000000));")) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string journal = plan + "-journal";
    ASSERT_TRUE(fs::exists(journal));
    const uid_t file_owner = c.file_of_other ? 0 : door_user();
    for (const std::string& file : {plan, journal}) {
      ASSERT_EQ(::chown(file.c_str(), file_owner, file_owner), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    }
    ASSERT_EQ(::chown(folder.c_str(), door_user(), door_user()), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const std::string plan_before = file_bytes(plan);
    const std::string journal_before = file_bytes(journal);

    const json answers = answers_as_user(app_data_for(dir_, c.folder), plan, false);
    expect_every_refusal(answers, c.sentence(plan), false);
    // A plan that may be written is rolled back by the library itself (its
    // old pages put back); only the journal, in a folder that cannot lose it,
    // stays. A plan that may not be written stays as it was.
    if (c.file_mode == 0444 || c.file_of_other) {
      EXPECT_TRUE(same_bytes(plan, plan_before)) << "the plan changed";
    }
    EXPECT_TRUE(same_bytes(journal, journal_before)) << "the journal changed";
  }
}

// No plan yet (the first start could not build it) in a folder where it
// cannot be made: one this user may not write, may not enter, or does not
// own. Every command, reading or writing, names the folder and the remedy,
// and nothing appears in it.
TEST_F(PlanRefusals, APlanThatCannotBeMadeInItsFolderIsRefusedWithItsCause) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  struct Case {
    std::string folder;
    bool of_other;
    mode_t folder_mode;
    std::string (*sentence)(const std::string&);
  };
  const Case cases[] = {
      {"read-only", false, 0555, db::cannot_create_in_read_only_folder_text},
      {"closed", false, 0000, db::closed_folder_text},
      {"not-enterable", false, 0600, db::closed_folder_text},
      {"write-only", false, 0200, db::closed_folder_text},
      {"of-root", true, 0755, db::cannot_create_in_folder_of_other_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    if (c.of_other && ::geteuid() != 0) continue;  // only root can give a folder away
    const fs::path folder = dir_ / c.folder;
    fs::create_directory(folder);
    const uid_t folder_owner = c.of_other ? 0 : door_user();
    ASSERT_EQ(::chown(folder.c_str(), folder_owner, folder_owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const std::string plan = (folder / "plan.db").string();

    const json answers = answers_as_user(app_data_for(dir_, c.folder), plan, false);
    expect_every_refusal(answers, c.sentence(plan), false);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms{c.folder_mode});
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_TRUE(fs::is_empty(folder));
  }
}

// A plan of an earlier version that the write-open cannot bring up to date:
// a read-only file or folder, a file or folder of another user, a full disk.
// Reading it fails for the same cause (an old plan is never shown), so every
// command, reading or writing, names that cause rather than blaming the
// safety copy, and the file stays as it was with no copy beside it.
TEST_F(PlanRefusals, AnOldPlanThatCannotBeUpgradedIsRefusedWithItsCause) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  const fs::path legacy = fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "legacy" / "plan_v6.db";
  // What stands where the safety copy goes: nothing, a folder, or a copy of
  // another user (root's) that a shared folder keeps this user from replacing.
  enum class InTheWay { Nothing, Folder, CopyOfRoot };
  struct Case {
    std::string folder;
    mode_t folder_mode;
    mode_t file_mode;
    bool folder_of_other;
    bool file_of_other;
    InTheWay in_the_way;
    std::string (*sentence)(const std::string&);
  };
  const Case cases[] = {
      {"read-only-file", 0700, 0444, false, false, InTheWay::Nothing, db::read_only_text},
      {"read-only-folder", 0555, 0644, false, false, InTheWay::Nothing, db::read_only_folder_text},
      {"file-of-root", 0755, 0644, false, true, InTheWay::Nothing, db::owned_by_other_text},
      {"folder-of-root", 0755, 0644, true, false, InTheWay::Nothing, db::folder_owned_by_other_text},
      {"folder-at-the-copy", 0700, 0600, false, false, InTheWay::Folder, db::safety_copy_text},
      {"copy-of-root-in-a-shared-folder", 01777, 0600, true, false, InTheWay::CopyOfRoot, db::safety_copy_text},
      {"writable-file-of-root-beside-a-copy-of-root", 01777, 0666, true, true, InTheWay::CopyOfRoot,
       db::safety_copy_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    if ((c.folder_of_other || c.file_of_other) && ::geteuid() != 0) continue;  // only root can give files away
    const fs::path folder = dir_ / c.folder;
    fs::create_directory(folder);
    const std::string plan = (folder / "plan.db").string();
    fs::copy_file(legacy, plan);
    const std::string copy = db::safety_copy_path(plan);
    if (c.in_the_way == InTheWay::Folder) fs::create_directory(copy);
    if (c.in_the_way == InTheWay::CopyOfRoot) std::ofstream(copy) << "an older copy";
    const uid_t folder_owner = c.folder_of_other ? 0 : door_user();
    const uid_t file_owner = c.file_of_other ? 0 : door_user();
    ASSERT_EQ(::chown(plan.c_str(), file_owner, file_owner), 0);
    ASSERT_EQ(::chmod(plan.c_str(), c.file_mode), 0);
    if (c.in_the_way == InTheWay::Folder) {
      ASSERT_EQ(::chown(copy.c_str(), door_user(), door_user()), 0);
    }
    ASSERT_EQ(::chown(folder.c_str(), folder_owner, folder_owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const std::string copy_before = c.in_the_way == InTheWay::CopyOfRoot ? file_bytes(copy) : std::string();

    const json answers = answers_as_user(app_data_for(dir_, c.folder), plan, false);
    expect_every_refusal(answers, c.sentence(plan), false);
    EXPECT_EQ(file_bytes(plan), file_bytes(legacy.string()));
    switch (c.in_the_way) {
      case InTheWay::Nothing: EXPECT_FALSE(fs::exists(copy)); break;
      case InTheWay::Folder: EXPECT_TRUE(fs::is_directory(copy) && fs::is_empty(copy)); break;
      case InTheWay::CopyOfRoot: EXPECT_EQ(file_bytes(copy), copy_before); break;
    }
    // No half-written copy is left beside it.
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_FALSE(entry.path().filename().string().find(".partial") != std::string::npos) << entry.path();
    }
  }

  // A disk of its own, filled up: the safety copy finds no room.
  const fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a small disk here";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string plan = (disk / "plan.db").string();
  fs::copy_file(legacy, plan);
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  expect_refusals(plan, db::disk_full_text());
  EXPECT_EQ(file_bytes(plan), file_bytes(legacy.string()));
  EXPECT_FALSE(fs::exists(db::safety_copy_path(plan)));
}

// The doors that save the settings (the preferences file), found by running
// every door once in a folder where they can: those that leave the file.
std::vector<Door> settings_doors(const fs::path& dir) {
  const fs::path app_data = dir / "settings-probe";
  const std::string plan = (dir / "settings-probe.db").string();
  EXPECT_TRUE(db::create_fresh_db(plan, today()));
  std::vector<Door> out;
  for (Door& door : doors()) {
    fs::remove_all(app_data);
    fs::create_directory(app_data);
    RecordingHost host(app_data, plan);
    (void)answer_of(host, door);
    if (fs::exists(app::prefs_path(app_data))) out.push_back(std::move(door));
  }
  fs::remove_all(app_data);
  return out;
}

// Settings that cannot be saved: their folder read-only, closed, another
// user's, missing and not to be made, or a folder where the file should be.
// Every door that saves them names the cause and the way out, never the
// system's bare words, and the file saved before stays as it was.
TEST_F(PlanRefusals, SettingsThatCannotBeSavedAreRefusedWithTheirCause) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  const std::vector<Door> savers = settings_doors(dir_);
  ASSERT_FALSE(savers.empty()) << "no door saved the settings";
  const std::string plan = (dir_ / "plan.db").string();
  ASSERT_TRUE(db::create_fresh_db(plan, today()));
  ASSERT_EQ(::chown(plan.c_str(), door_user(), door_user()), 0);
  const std::string saved = app::prefs_file_text(app::Prefs{true, "1.2.3", {}});
  struct Case {
    std::string name;
    // Makes `app_data` (below dir_/name) as the case wants it.
    void (*arrange)(const fs::path& app_data, const std::string& saved);
    bool of_other;
    std::string (*sentence)(const std::string&);
  };
  const Case cases[] = {
      {"read-only",
       [](const fs::path& a, const std::string& s) {
         fs::create_directory(a);
         std::ofstream(app::prefs_path(a), std::ios::binary) << s;
         EXPECT_EQ(::chown(a.c_str(), door_user(), door_user()), 0);
         EXPECT_EQ(::chmod(a.c_str(), 0555), 0);
       },
       false, db::settings_read_only_folder_text},
      {"closed",
       [](const fs::path& a, const std::string& s) {
         fs::create_directory(a);
         std::ofstream(app::prefs_path(a), std::ios::binary) << s;
         EXPECT_EQ(::chown(a.c_str(), door_user(), door_user()), 0);
         EXPECT_EQ(::chmod(a.c_str(), 0600), 0);
       },
       false, db::settings_closed_folder_text},
      {"of-root",
       [](const fs::path& a, const std::string& s) {
         fs::create_directory(a);
         std::ofstream(app::prefs_path(a), std::ios::binary) << s;
         EXPECT_EQ(::chmod(a.c_str(), 0755), 0);
       },
       true, db::settings_folder_of_other_text},
      {"folder-in-place",
       [](const fs::path& a, const std::string&) {
         fs::create_directories(app::prefs_path(a));
         for (const fs::path& p : {a, app::prefs_path(a)}) EXPECT_EQ(::chown(p.c_str(), door_user(), door_user()), 0);
       },
       false, db::settings_folder_in_place_text},
      {"file-in-the-way",
       [](const fs::path& a, const std::string&) {
         fs::create_directories(a.parent_path());
         std::ofstream(a) << "x";
       },
       false,
       [](const std::string& prefs) {
         return db::settings_file_above_text(prefs, fs::path(prefs).parent_path().string());
       }},
      {"under-a-read-only-folder",
       [](const fs::path& a, const std::string&) {
         fs::create_directories(a.parent_path());
         EXPECT_EQ(::chown(a.parent_path().c_str(), door_user(), door_user()), 0);
         EXPECT_EQ(::chmod(a.parent_path().c_str(), 0555), 0);
       },
       false, db::settings_missing_folder_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.of_other && ::geteuid() != 0) continue;  // only root can give a folder away
    const fs::path app_data = dir_ / c.name / "app-data";
    fs::create_directory(dir_ / c.name);
    c.arrange(app_data, saved);
    const std::string prefs = app::prefs_path(app_data).string();
    const bool had_file = fs::is_regular_file(prefs);

    const json answers = answers_as_user(app_data, plan, savers);
    for (const Door& door : savers) EXPECT_EQ(answers.value(door.name, json()), c.sentence(prefs)) << door.name;
    if (had_file) {
      fs::permissions(app_data, fs::perms::owner_all, fs::perm_options::add);
      EXPECT_EQ(file_bytes(prefs), saved);
    }
  }
}

// The doors that read the settings: those whose answer changes with what
// the file holds, each run on no plan (so a door that works on the plan
// answers alike both times).
std::vector<Door> settings_readers(const fs::path& dir) {
  const fs::path app_data = dir / "settings-reader-probe";
  const std::string plan = (dir / "settings-reader-probe-plan" / "plan.db").string();
  fs::create_directories(fs::path(plan).parent_path());
  std::vector<Door> out;
  for (Door& door : doors()) {
    std::string answers[2];
    for (std::string& answer : answers) {
      fs::remove_all(app_data);
      fs::create_directory(app_data);
      if (&answer == &answers[1]) {
        EXPECT_TRUE(app::save_prefs(app_data, app::Prefs{true, "1.2.3", app::LastCheck{"2026-06-01", "newest", {}}}));
      }
      RecordingHost host(app_data, plan);
      answer = call(host, door.name, door.args).reply.json;
    }
    if (answers[0] != answers[1]) out.push_back(std::move(door));
  }
  fs::remove_all(app_data);
  return out;
}

// Anything but a file where the settings file should be: a pipe nobody
// writes to (an open to read it would wait for good), a device, a folder.
// Every door that reads or saves the settings names what is there and the
// way out at once, every door settles, and what stands there stays.
TEST_F(PlanRefusals, AnythingButAFileInTheSettingsPlaceIsRefusedAtOnce) {
  std::vector<Door> settings = settings_doors(dir_);
  for (Door& door : settings_readers(dir_)) {
    if (std::ranges::find(settings, door.name, &Door::name) == settings.end()) settings.push_back(std::move(door));
  }
  ASSERT_FALSE(settings.empty());
  const auto is_settings_door = [&](const std::string& name) {
    return std::ranges::find(settings, name, &Door::name) != settings.end();
  };
  struct Case {
    std::string name;
    void (*place)(const std::string& prefs);
    std::string (*sentence)(const std::string& prefs);
  };
  const Case cases[] = {
      {"pipe", [](const std::string& p) { EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0); }, db::settings_not_a_file_text},
      {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, db::settings_not_a_file_text},
      {"folder", [](const std::string& p) { fs::create_directory(p); }, db::settings_folder_in_place_text},
  };
  const std::string plan = (dir_ / "plan.db").string();
  ASSERT_TRUE(db::create_fresh_db(plan, today()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path app_data = dir_ / (c.name + "-app-data");
    fs::create_directory(app_data);
    const std::string prefs = app::prefs_path(app_data).string();
    c.place(prefs);
    const auto kind = fs::symlink_status(prefs).type();

    const std::vector<Door> all = doors();
    const json answers = answers_in_child(app_data, plan, all, false, std::chrono::seconds(60));
    for (const Door& door : all) {
      ASSERT_TRUE(answers.contains(door.name)) << door.name << " did not run";
      const json& got = answers.at(door.name);
      EXPECT_NE(got, kNoAnswer) << door.name << " waited";
      if (is_settings_door(door.name)) {
        EXPECT_EQ(got, c.sentence(prefs)) << door.name;
      } else {
        EXPECT_NE(got, c.sentence(prefs)) << door.name;
      }
    }
    EXPECT_EQ(fs::symlink_status(prefs).type(), kind);
    EXPECT_EQ(std::distance(fs::directory_iterator(app_data), fs::directory_iterator()), 1) << "left a file beside";
  }
}

// A small disk of its own mounted at `at`, taken away when it goes.
struct Disk {
  fs::path at;
  bool mounted = false;
  explicit Disk(fs::path where) : at(std::move(where)) {
    fs::create_directory(at);
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=8m") == 0;
  }
  ~Disk() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};
constexpr std::string_view kCannotMount = "cannot mount a disk here: that needs the right to mount, which root has";

bool mount_read_only(const fs::path& disk) {
  return ::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void fill(const fs::path& disk) {
  std::ofstream filler(disk / "filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
  }
}

// A plan on a disk that takes no write: one full, one mounted read-only.
// Every door that writes the plan names the disk without the command's
// name in front, every door that saves the settings names it for them,
// and the plan stays as it was.
TEST_F(PlanRefusals, APlanOnADiskThatTakesNoWriteIsRefusedWithItsCause) {
  const std::vector<Door> savers = settings_doors(dir_);
  const auto is_saver = [&](const std::string& name) {
    return std::ranges::find(savers, name, &Door::name) != savers.end();
  };
  struct Case {
    std::string name;
    // Stops writes to the mounted disk; false when it could not.
    bool (*stop_writes)(const fs::path& disk);
    std::string (*sentence)(const std::string& plan);
    std::string (*settings_sentence)(const std::string& prefs);
  };
  const Case cases[] = {
      {"full",
       [](const fs::path& disk) {
         fill(disk);
         return true;
       },
       [](const std::string&) { return db::disk_full_text(); },
       [](const std::string&) { return db::settings_disk_full_text(); }},
      {"read-only", mount_read_only, db::read_only_disk_text, db::settings_read_only_disk_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Disk disk(dir_ / c.name);
    if (!disk.mounted) GTEST_SKIP() << kCannotMount;
    const std::string plan = (disk.at / "plan.db").string();
    ASSERT_TRUE(make_start_plan(plan));
    const fs::path app_data = disk.at / "app-data";
    fs::create_directory(app_data);
    ASSERT_TRUE(app::save_prefs(app_data, app::Prefs{true, {}, {}}));
    ASSERT_TRUE(c.stop_writes(disk.at)) << std::strerror(errno);
    const std::string prefs = app::prefs_path(app_data).string();

    RecordingHost host(app_data, plan);
    bool refused_write = false;
    for (const Door& door : doors()) {
      const std::string before = file_bytes(plan);
      const json got = answer_of(host, door);
      if (got.is_null()) continue;
      refused_write |= door.writes;
      EXPECT_EQ(got, is_saver(door.name) ? c.settings_sentence(prefs) : c.sentence(plan))
          << door.name << " " << abbreviate(door.args);
      EXPECT_TRUE(same_bytes(plan, before)) << door.name << " changed the plan";
    }
    EXPECT_TRUE(refused_write) << "no command that writes met the disk";
  }
}

// No plan yet on a disk mounted read-only: every command names the disk.
TEST_F(PlanRefusals, NoPlanOnADiskMountedReadOnlyIsRefusedWithItsCause) {
  const Disk disk(dir_ / "disk");
  if (!disk.mounted) GTEST_SKIP() << kCannotMount;
  fs::create_directory(disk.at / "data");
  ASSERT_TRUE(mount_read_only(disk.at)) << std::strerror(errno);
  const std::string plan = (disk.at / "data" / "plan.db").string();
  expect_refusals(plan, db::cannot_create_on_read_only_disk_text(plan));
  EXPECT_FALSE(fs::exists(plan));
}

// A plan of an earlier version that no start-up step has brought up to date
// yet (the runner started without it): every command that reads says so and
// how it will be, rather than blaming the disk, and leaves it as it was.
TEST_F(PlanRefusals, AnOldPlanNotYetBroughtUpToDateIsRefusedAsSuchByEveryRead) {
  const fs::path legacy = fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "legacy" / "plan_v6.db";
  const std::string plan = (dir_ / "plan.db").string();
  fs::copy_file(legacy, plan);
  const fs::path app_data = dir_ / "app-data";
  fs::create_directories(app_data);
  RecordingHost host(app_data, plan);
  bool refused = false;
  for (const Door& door : doors()) {
    if (door.writes) continue;  // a write brings it up to date
    const json got = answer_of(host, door);
    if (got.is_null()) continue;
    refused = true;
    EXPECT_EQ(got, db::not_updated_text(plan)) << door.name << " " << abbreviate(door.args);
  }
  EXPECT_TRUE(refused) << "no command that reads opened the plan";
  EXPECT_EQ(file_bytes(plan), file_bytes(legacy.string()));
}

}  // namespace
}  // namespace robust
