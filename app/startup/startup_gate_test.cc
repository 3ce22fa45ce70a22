#include "app/startup/startup_gate.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup/process_list.h"
#include "app/startup/test_child.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::TestChild;

// A helper copied under a name of this test process alone: tests run in
// parallel processes, and each must see only its own "copies".
fs::path own_copy(const char* program, const std::string& stem) {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("merivane-gate-bin-" + std::to_string(::getpid()));
    fs::create_directories(d);
    fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("merivane-gate-bin-" + std::to_string(::getpid())), ec);
    });
    return d;
  }();
  fs::path copy = dir / (stem + "-" + std::to_string(::getpid()));
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  return copy;
}

const fs::path& sleeper() {
  static const fs::path path = own_copy(MERIVANE_GATE_SLEEPER, "gate-sleeper");
  return path;
}

// Copies are recognised by the sleeper's name only, so a real copy of the
// program running beside the tests is never touched.
InstanceMatcher sleeper_matcher() { return matcher_for_executable(sleeper(), {}); }

std::unique_ptr<TestChild> start_sleeper(const fs::path& exe = sleeper(), bool ignore_term = false) {
  std::vector<std::string> argv{exe.string()};
  if (ignore_term) argv.push_back("ignore-term");
  auto child = std::make_unique<TestChild>(argv, true);
  EXPECT_TRUE(child->started());
  EXPECT_EQ(child->read_line(), "ready");
  return child;
}

bool found(const std::vector<Instance>& list, pid_t pid) {
  return std::any_of(list.begin(), list.end(),
                     [&](const Instance& i) { return i.pid == static_cast<std::uint32_t>(pid); });
}

TEST(ProcessNames, NormalisedNamesMatchExactly) {
  InstanceMatcher m{"merivane-dev", kProgramNames};
  struct Case {
    std::string_view name;
    bool same;
  } cases[] = {
      {"merivane", true},
      {"Merivane", true},
      {"MERIVANE.EXE", true},
      {"merivane.exe", true},
      {"merivane-shell", true},
      {"Merivane-Dev", true},
      {"merivane-web", false},
      {"merivane2", false},
      {"merivanes", false},
      {"old-merivane", false},
      {"merivane.exe.exe", false},
      {".exe", false},
      {"", false},
      {"sleep", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_same_app_process(m, c.name), c.same) << c.name;
  EXPECT_EQ(normalize_process_name(".exe"), "");
}

// Names are text: letters beyond A to Z are lower-cased too, and bytes that
// are not UTF-8 read as U+FFFD.
TEST(ProcessNames, NormalisationLowerCasesEveryLetter) {
  struct Case {
    std::string_view name, normalised;
  } cases[] = {
      {"ABC.EXE", "abc"},
      {"MERIV\u00C5NE", "meriv\u00E5ne"},
      {"\u00C9T\u00C9.EXE", "\u00E9t\u00E9"},
      {"\u0394\u0395\u039B\u03A4\u0391", "\u03B4\u03B5\u03BB\u03C4\u03B1"},
      {"\U00010400", "\U00010428"},
      {"\u0130x", "i\u0307x"},
      {"ok\xFFname", "ok\uFFFDname"},
      {"\xC3", "\uFFFD"},
      {"\xE2\x82", "\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_process_name(c.name), c.normalised) << c.name;
  InstanceMatcher m = matcher_for_executable("/opt/MERIV\u00C5NE", {});
  EXPECT_EQ(m.own_name, "meriv\u00E5ne");
  EXPECT_TRUE(is_same_app_process(m, "Meriv\u00C5ne.exe"));
}

TEST(ProcessNames, UnknownOwnNameMatchesOnlyTheFixedNames) {
  InstanceMatcher m = matcher_for_executable({}, kProgramNames);
  EXPECT_EQ(m.own_name, "");
  EXPECT_FALSE(is_same_app_process(m, ""));
  EXPECT_FALSE(is_same_app_process(m, ".EXE"));
  EXPECT_TRUE(is_same_app_process(m, "merivane"));
}

TEST(ProcessList, ReadsTheOwnProcess) {
  auto self = read_process(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(self);
  EXPECT_EQ(self->uid, ::getuid());
  EXPECT_NE(self->state, 'Z');
  EXPECT_GT(self->start_time, 0u);
  EXPECT_EQ(self->exe, own_executable());
  EXPECT_FALSE(read_process(0));
}

TEST(FindOtherInstances, FindsARunningCopyButNeverItself) {
  EXPECT_FALSE(found(find_other_instances(matcher_for_executable(own_executable(), {})), ::getpid()));
  auto copy = start_sleeper();
  auto list = find_other_instances(sleeper_matcher());
  EXPECT_TRUE(found(list, copy->pid()));
  copy->stop(SIGKILL);
  EXPECT_FALSE(found(find_other_instances(sleeper_matcher()), copy->pid()));
}

// The program's own name, carried by a process whose executable is another
// program, does not count; a copy of the program under another path does.
TEST(FindOtherInstances, GoesByTheExecutableNotTheName) {
  fs::path dir = fs::temp_directory_path() / ("merivane-gate-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path impostor = dir / sleeper().filename();
  fs::create_symlink("/bin/sleep", impostor);
  TestChild other({impostor.string(), "30"});
  ASSERT_TRUE(other.started());
  fs::path second_dir = dir / "installed";
  fs::create_directories(second_dir);
  fs::copy_file(sleeper(), second_dir / sleeper().filename());
  auto installed = start_sleeper(second_dir / sleeper().filename());

  auto list = find_other_instances(sleeper_matcher());
  EXPECT_FALSE(found(list, other.pid()));
  EXPECT_TRUE(found(list, installed->pid()));
  other.stop(SIGKILL);
  installed->stop(SIGKILL);
  fs::remove_all(dir);
}

TEST(FindOtherInstances, SkipsZombiesAndOtherUsers) {
  auto zombie = start_sleeper();
  ::kill(zombie->pid(), SIGKILL);
  // Not reaped yet: it stays in the process list as a zombie.
  for (int i = 0; i < 100; ++i) {
    auto p = read_process(static_cast<std::uint32_t>(zombie->pid()));
    if (p && p->state == 'Z') break;
    ::usleep(10000);
  }
  EXPECT_FALSE(found(find_other_instances(sleeper_matcher()), zombie->pid()));
  zombie->wait();

  if (::getuid() != 0) GTEST_SKIP() << "starting another user's process needs root";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t foreign = ::fork();
  ASSERT_GE(foreign, 0);
  if (foreign == 0) {
    ::dup2(ready[1], STDOUT_FILENO);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::execl(sleeper().c_str(), sleeper().c_str(), static_cast<char*>(nullptr));
    ::_exit(3);
  }
  ::close(ready[1]);
  char buf[8] = {};
  ASSERT_GT(::read(ready[0], buf, sizeof buf), 0) << "the other user's copy did not start";
  ::close(ready[0]);
  EXPECT_FALSE(found(find_other_instances(sleeper_matcher()), foreign));
  // Closing the copies leaves the other user's process alone.
  EXPECT_TRUE(
      terminate_other_instances(sleeper_matcher(), {std::chrono::milliseconds(300), std::chrono::milliseconds(50)}));
  EXPECT_EQ(::waitpid(foreign, nullptr, WNOHANG), 0) << "another user's process was signalled";
  ::kill(foreign, SIGKILL);
  ::waitpid(foreign, nullptr, 0);
}

TEST(SignalInstance, ReusedIdIsNotSignalled) {
  auto copy = start_sleeper();
  auto list = find_other_instances(sleeper_matcher());
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Instance& i) { return i.pid == static_cast<std::uint32_t>(copy->pid()); });
  ASSERT_NE(it, list.end());
  Instance older = *it;
  older.start_time -= 1;  // as if the id had belonged to an earlier process
  std::vector<int> sent;
  auto record = [&](pid_t, int sig) {
    sent.push_back(sig);
    return 0;
  };
  EXPECT_FALSE(signal_instance(sleeper_matcher(), older, SIGTERM, record));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(signal_instance(sleeper_matcher(), *it, SIGTERM, record));
  EXPECT_EQ(sent, std::vector<int>{SIGTERM});
}

// The gate over real child processes, with the flag and the database step
// recorded.
class Gate : public ::testing::Test {
 protected:
  StartupHooks hooks() {
    return StartupHooks{[this] { return blocked_.load(); }, [this](bool b) { blocked_ = b; },
                        [this] {
                          // The flag stays set while the step runs.
                          blocked_during_step_ = blocked_.load();
                          ++steps_;
                        },
                        nullptr, nullptr};
  }
  // A copy that is to go has a minute to go, however busy the machine: the
  // gate stops waiting as soon as it is gone, so only a hang takes that long.
  static constexpr CloseTiming kPatient{std::chrono::seconds(60), std::chrono::milliseconds(50),
                                        std::chrono::seconds(60)};
  StartupGate gate(CloseTiming timing = kPatient, SignalSender send = nullptr) {
    return StartupGate(sleeper_matcher(), timing, std::move(send));
  }
  std::atomic<bool> blocked_{false};
  bool blocked_during_step_ = false;
  int steps_ = 0;
};

TEST_F(Gate, AloneRunsTheDatabaseStepAtOnce) {
  StartupGate g = gate();
  g.run(hooks());
  EXPECT_EQ(steps_, 1);
  EXPECT_EQ(g.state(hooks()).dump(), R"({"blocked":false})");
  // A retry when not blocked does not run the step again.
  EXPECT_EQ(g.retry(hooks()).dump(), R"({"blocked":false})");
  EXPECT_EQ(steps_, 1);
}

TEST_F(Gate, AnotherCopyBlocksUntilItIsGone) {
  auto copy = start_sleeper();
  StartupGate g = gate();
  g.run(hooks());
  EXPECT_EQ(steps_, 0);
  EXPECT_EQ(g.state(hooks()).dump(), R"({"blocked":true})");
  EXPECT_EQ(g.retry(hooks()).dump(), R"({"blocked":true})");
  EXPECT_EQ(steps_, 0);
  copy->stop(SIGKILL);
  EXPECT_EQ(g.retry(hooks()).dump(), R"({"blocked":false})");
  EXPECT_EQ(steps_, 1);
  EXPECT_TRUE(blocked_during_step_);
}

// A copy that ignores SIGTERM outlives any grace time, so a short one makes
// the gate send SIGKILL whatever the machine's speed.
TEST_F(Gate, CloseOthersEndsCopiesWithSigtermOrSigkill) {
  struct Case {
    bool ignore_term;
    int signal_seen;
    CloseTiming timing;
  } cases[] = {
      {false, SIGTERM, kPatient},
      {true, SIGKILL, {std::chrono::milliseconds(300), std::chrono::milliseconds(50), std::chrono::seconds(60)}}};
  for (const Case& c : cases) {
    blocked_ = false;
    steps_ = 0;
    auto copy = start_sleeper(sleeper(), c.ignore_term);
    StartupGate g = gate(c.timing);
    g.run(hooks());
    ASSERT_EQ(g.state(hooks()).dump(), R"({"blocked":true})");
    EXPECT_EQ(g.close_others(hooks()).dump(), R"({"blocked":false})");
    EXPECT_EQ(steps_, 1);
    int status = copy->wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal_seen);
  }
}

TEST_F(Gate, CloseOthersWhenNothingRunsJustRetries) {
  StartupGate g = gate();
  g.run(hooks());
  EXPECT_EQ(g.close_others(hooks()).dump(), R"({"blocked":false})");
  EXPECT_EQ(steps_, 1);
}

// The signals never arrive, so the copy survives any wait: short ones keep
// the test short.
TEST_F(Gate, SurvivingCopyKeepsTheGateBlocked) {
  auto copy = start_sleeper(sleeper(), true);
  std::vector<int> sent;
  StartupGate g = gate({std::chrono::milliseconds(300), std::chrono::milliseconds(50), std::chrono::milliseconds(300)},
                       [&](pid_t, int sig) {
                         sent.push_back(sig);
                         return 0;
                       });
  g.run(hooks());
  EXPECT_EQ(g.close_others(hooks()).dump(), R"({"blocked":true,"could_not_close":true})");
  EXPECT_EQ(sent, (std::vector<int>{SIGTERM, SIGKILL}));
  EXPECT_EQ(steps_, 0);
  EXPECT_EQ(g.state(hooks()).dump(), R"({"blocked":true})");
}

// Copies that run the gate themselves (the gate runner), started so that
// their gates look at the same moment, each finding the others in the
// process list.
class GateRace : public ::testing::Test {
 protected:
  void SetUp() override {
    lock_dir_ = fs::temp_directory_path() / ("merivane-gate-lock-" + std::to_string(::getpid()));
    fs::remove_all(lock_dir_);
    // The application data folder need not exist yet.
    lock_ = lock_dir_ / "com.merivane" / StartupGate::kLockFileName;
  }
  void TearDown() override { fs::remove_all(lock_dir_); }

  static const fs::path& runner() {
    static const fs::path path = own_copy(MERIVANE_GATE_RUNNER, "gate-runner");
    return path;
  }

  // Starts `n` copies whose gates run together, shortly after all have
  // started; answers them with the state each printed.
  std::vector<std::pair<std::unique_ptr<TestChild>, std::string>> start_together(int n, const fs::path& lock = {}) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long at = (static_cast<long long>(now.tv_sec) + 1) * 1000000000LL + now.tv_nsec;
    std::vector<std::pair<std::unique_ptr<TestChild>, std::string>> copies;
    for (int i = 0; i < n; ++i) {
      auto child = std::make_unique<TestChild>(
          std::vector<std::string>{runner().string(), (lock.empty() ? lock_ : lock).string(), std::to_string(at)},
          true);
      EXPECT_TRUE(child->started());
      EXPECT_EQ(child->read_line(), "ready");
      copies.emplace_back(std::move(child), "");
    }
    for (auto& [child, state] : copies) state = child->read_line().value_or("(ended)");
    return copies;
  }

  static std::string ask(TestChild& copy, int sig) {
    ::kill(copy.pid(), sig);
    return copy.read_line().value_or("(ended)");
  }

  fs::path lock_dir_;
  fs::path lock_;
};

TEST_F(GateRace, CopiesStartedTogetherLetExactlyOneOpen) {
  for (int round = 0; round < 5; ++round) {
    auto copies = start_together(round % 2 == 0 ? 2 : 3);
    int open = 0;
    for (const auto& [child, state] : copies) {
      EXPECT_TRUE(state == R"({"blocked":false})" || state == R"({"blocked":true})") << state;
      open += state == R"({"blocked":false})";
    }
    EXPECT_EQ(open, 1) << "round " << round;
  }
}

// The blocked copy's retry and its closing of the other copy both end with
// this copy holding the lock, so a copy started after that is blocked.
TEST_F(GateRace, TheBlockedCopyTakesOverOnceTheOtherIsGone) {
  struct Case {
    const char* how;
    int sig;  // what the blocked copy is asked to do once the other is to go
    bool kill_first;
  } cases[] = {{"retry after the other ended", SIGUSR1, true}, {"closing the other", SIGUSR2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto copies = start_together(2);
    ASSERT_NE(copies[0].second, copies[1].second);
    TestChild& winner = copies[0].second == R"({"blocked":false})" ? *copies[0].first : *copies[1].first;
    TestChild& loser = &winner == copies[0].first.get() ? *copies[1].first : *copies[0].first;

    EXPECT_EQ(ask(loser, SIGUSR1), R"({"blocked":true})") << "the other copy still runs";
    if (c.kill_first) winner.stop(SIGKILL);
    EXPECT_EQ(ask(loser, c.sig), R"({"blocked":false})");
    winner.stop(SIGKILL);

    auto later = start_together(1);
    EXPECT_EQ(later[0].second, R"({"blocked":true})") << "the lock went with the copy that had it first";
  }
}

// A copy of another application data folder does not take part in this
// folder's lock: it is still found, and blocks, as without a lock.
TEST_F(GateRace, ACopyOutsideTheLockStillBlocks) {
  auto outside = start_together(1, lock_dir_ / "other-folder" / StartupGate::kLockFileName);
  ASSERT_EQ(outside[0].second, R"({"blocked":false})");
  auto copy = start_together(1);
  EXPECT_EQ(copy[0].second, R"({"blocked":true})");
  outside[0].first->stop(SIGKILL);
  EXPECT_EQ(ask(*copy[0].first, SIGUSR1), R"({"blocked":false})");
}

}  // namespace
}  // namespace app
