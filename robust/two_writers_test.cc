// Two processes write to one plan file at once, each running the
// "two_writers" round of steps many times. No command may fail because the
// other holds the file (each holds it far less than the busy timeout), and
// every write either acknowledged must be in the file at the end. The
// rounds per writer are MERIVANE_ROBUST_ROUNDS (default 25).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>

#include "robust/harness.h"
#include "robust/writers.h"
#include "sqlite/sqlite.h"

namespace robust {
namespace {

using nlohmann::json;

// Both step lists are built here before any fork, so each child inherits its own copy and the
// parent can later use a logged index to find the step and its probe.
TEST(TwoWriters, NeitherFailsOnTheOthersLockAndNoAcknowledgedWriteIsLost) {
  app::disable_instance_detection();
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/merivane-two-writers-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  const std::string live = (dir / "plan.db").string();
  ASSERT_TRUE(make_start_plan(live));

  auto round = load_sequence("two_writers");
  ASSERT_TRUE(round) << round.error();
  const std::size_t rounds = count_from_env("MERIVANE_ROBUST_ROUNDS", 25);
  std::vector<std::vector<Step>> per_writer(2);
  for (int w = 1; w <= 2; ++w) {
    for (std::size_t n = 0; n < rounds; ++n) {
      // Rounds are laid end to end, and steps whose command is not in the table are dropped before
      // positions are given out. With 4 steps kept per round, log index 57 is step 1 of round 14,
      // both counted from 0.
      for (const Step& s : *round) {
        if (app::command_table().contains(s.command)) {
          per_writer[w - 1].push_back(instantiate(s, w, static_cast<int>(n)));
        }
      }
    }
  }
  // Each child polls for this file before its first call. It is created after both forks, so the
  // first writer cannot run through its steps while the second is still being started.
  const std::string go = (dir / "go").string();
  std::vector<pid_t> pids;
  for (int w = 1; w <= 2; ++w) {
    auto pid = start_writer(live, per_writer[w - 1], (dir / fmt::format("writer{}.log", w)).string(), 0, go);
    ASSERT_TRUE(pid) << pid.error();
    pids.push_back(*pid);
  }
  const auto began = std::chrono::steady_clock::now();
  // Only the file's existence matters to the children; the byte in it is not read.
  std::ofstream(go).put('\n');
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A writer exits with 0 even when commands were refused, so this catches a crash, a kill or a
    // log that could not be opened. Refusals are judged from the logs below.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer ended with status " << status;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  EXPECT_EQ(check_file_sound(live), std::nullopt);
  auto conn = sqlite::Connection::open(live, sqlite::OpenMode::ReadOnly);
  ASSERT_TRUE(conn);
  std::size_t acknowledged = 0, probed = 0, refused = 0;
  for (int w = 1; w <= 2; ++w) {
    const auto& steps = per_writer[w - 1];
    const auto lines = read_log((dir / fmt::format("writer{}.log", w)).string());
    // An accepted and a refused call each leave one line, so a shorter log means a call without a
    // recorded result.
    EXPECT_EQ(lines.size(), steps.size()) << "writer " << w << " did not settle every call";
    for (const LogLine& l : lines) {
      ASSERT_LT(l.index, steps.size());
      const Step& s = steps[l.index];
      if (!l.ok) {
        ++refused;
        // Only a refusal whose text speaks of a lock fails the test. Another refusal is printed as
        // a note, since it says nothing about the two writers colliding.
        const bool lock =
            l.rejection.find("locked") != std::string::npos || l.rejection.find("busy") != std::string::npos;
        if (lock) {
          ADD_FAILURE() << "writer " << w << ": " << s.command << " " << s.args.dump()
                        << " failed on the other writer's lock: " << l.rejection;
        } else {
          std::printf("two writers: note: %s %s is refused: %s\n", s.command.c_str(), s.args.dump().c_str(),
                      l.rejection.c_str());
        }
        continue;
      }
      ++acknowledged;
      // A step without a probe counts as acknowledged but is not looked up, so the probed total
      // can be the smaller one.
      if (!s.probe) continue;
      std::vector<sqlite::Value> params;
      for (const auto& p : (*s.probe)["params"]) {
        if (p.is_string()) {
          params.emplace_back(p.get<std::string>());
        } else {
          // Whatever is not a string is bound as an integer, which is how a "#" placeholder
          // arrives here after instantiate.
          params.emplace_back(p.get<std::int64_t>());
        }
      }
      auto count = conn->query_int((*s.probe)["sql"].get<std::string>(), params);
      ASSERT_TRUE(count) << count.error().message;
      ++probed;
      EXPECT_GE(*count, 1) << "writer " << w << ": the acknowledged " << s.command << " " << s.args.dump()
                           << " is not in the file";
    }
  }
  std::printf(
      "two writers: %zu rounds, %zu + %zu commands, %zu acknowledged, %zu refused, %zu writes found in the "
      "file; %.1f s\n",
      rounds, per_writer[0].size(), per_writer[1].size(), acknowledged, refused, probed, seconds);
  // The error_code overload keeps a failed cleanup from throwing. A failed ASSERT above returns
  // early and leaves the directory with its plan and logs in place.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace robust
