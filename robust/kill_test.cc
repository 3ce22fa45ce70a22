// Writers killed at random moments. A forked writer runs the "kill"
// sequence of write commands, logging each settled call before the next;
// the parent kills it with SIGKILL, then checks that the file opens clean,
// that every acknowledged write is in it, and that the write in flight is
// wholly there or wholly absent.
//
// Each step's effect is known from a reference run of the same sequence in
// this process: the file after a kill must equal the reference file after
// the last acknowledged step, or after the step that followed it. The
// number of kills is MERIVANE_ROBUST_KILLS (default 30), their moments are
// drawn from MERIVANE_ROBUST_SEED.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "robust/door_fixture.h"
#include "robust/harness.h"
#include "robust/writers.h"

namespace robust {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The killed writers run on copies of the start plan in the test's folder.
class KillTest : public StartPlanFixture<> {};

TEST_F(KillTest, AcknowledgedWritesSurviveAndTheWriteInFlightIsWholeOrAbsent) {
  auto sequence = load_sequence("kill");
  ASSERT_TRUE(sequence) << sequence.error();

  // The reference run: which steps the table has, their resolved arguments,
  // and the file's digest after each.
  const std::string ref = (dir_ / "reference.db").string();
  ASSERT_TRUE(copy_plan(start_, ref));
  RecordingHost host(dir_, ref);
  std::map<std::string, json> answers;
  std::vector<Step> steps;
  std::vector<Digest> after;  // after[i]: the file once steps 0..i-1 ran
  std::vector<double> seconds;
  auto first = table_digest(ref, true);
  ASSERT_TRUE(first) << first.error();
  after.push_back(*first);
  std::size_t skipped = 0;
  for (const Step& s : *sequence) {
    if (!app::command_table().contains(s.command)) {
      ++skipped;
      continue;
    }
    auto args = resolve_refs(s.args, answers);
    if (!args) {
      ++skipped;
      continue;
    }
    const auto began = Clock::now();
    Outcome o = call(host, s.command, *args);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    ASSERT_EQ(check_reply_shape(o), std::nullopt) << s.command;
    if (o.reply.ok) {
      if (!s.name.empty()) answers[s.name] = json::parse(o.reply.json);
    } else {
      std::printf("kill test: note: step %s %s is refused: %s\n", s.command.c_str(), args->dump().c_str(),
                  o.reply.json.c_str());
    }
    steps.push_back(Step{s.name, s.command, *args, std::nullopt});
    auto d = table_digest(ref, true);
    ASSERT_TRUE(d) << d.error();
    after.push_back(*d);
  }
  ASSERT_FALSE(steps.empty());

  const std::uint64_t seed = seed_from_env(20261212);
  const std::size_t kills = count_from_env("MERIVANE_ROBUST_KILLS", 30);
  std::mt19937_64 rng(seed);
  const std::string live = (dir_ / "plan.db").string();
  const std::string log = (dir_ / "writer.log").string();
  ASSERT_TRUE(copy_plan(start_, live));

  std::size_t next = 0, acknowledged = 0, in_flight_whole = 0, in_flight_absent = 0, completed_runs = 0;
  for (std::size_t round = 0; round < kills; ++round) {
    std::filesystem::remove(log);
    // The kill aims at one step: once the child has settled the step before
    // it, a random moment within three times that step's length in the reference
    // run. So the kills spread over the whole sequence, whatever the load.
    std::uniform_int_distribution<std::size_t> pick(next, steps.size() - 1);
    const std::size_t target = pick(rng);
    std::uniform_real_distribution<double> within(0.0, seconds[target] * 3.0);
    const double delay = within(rng);

    auto pid = start_writer(live, steps, log, next);
    ASSERT_TRUE(pid) << pid.error();
    int status = 0;
    bool exited = false;
    auto settled_through = [&] {
      std::size_t upto = next;  // one past the last settled step
      for (const LogLine& l : read_log(log)) upto = std::max(upto, l.index + 1);
      return upto;
    };
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (!exited && settled_through() < target && Clock::now() < give_up) {
      if (waitpid(*pid, &status, WNOHANG) == *pid) exited = true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(delay);
    while (!exited && Clock::now() < deadline) {
      if (waitpid(*pid, &status, WNOHANG) == *pid) {
        exited = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!exited) {
      kill(*pid, SIGKILL);
      waitpid(*pid, &status, 0);
    }

    std::size_t last_ack = next;  // one past the last acknowledged step
    for (const LogLine& l : read_log(log)) last_ack = std::max(last_ack, l.index + 1);
    acknowledged += last_ack - next;

    ASSERT_EQ(check_file_sound(live), std::nullopt) << "after the kill in round " << round;
    auto now = table_digest(live, true);
    ASSERT_TRUE(now) << now.error();
    if (*now == after[last_ack]) {
      next = last_ack;
      if (!exited && last_ack < steps.size()) ++in_flight_absent;
    } else if (last_ack < steps.size() && *now == after[last_ack + 1]) {
      next = last_ack + 1;
      ++in_flight_whole;
    } else {
      const std::string in_flight =
          last_ack < steps.size() ? fmt::format("{} {}", steps[last_ack].command, steps[last_ack].args.dump()) : "none";
      FAIL() << "round " << round << " (seed " << seed << "): the file matches neither the state after step "
             << last_ack << " nor the one after it; tables that differ from the acknowledged state: "
             << changed_tables(after[last_ack], *now) << "; write in flight: " << in_flight;
    }
    if (next >= steps.size()) {
      ++completed_runs;
      next = 0;
      ASSERT_TRUE(copy_plan(start_, live));
    }
  }
  std::printf(
      "kill test: seed %llu, %zu steps (%zu not in the table yet), %zu kills, %zu acknowledged writes checked, "
      "write in flight found whole %zu and absent %zu times, %zu runs to the end\n",
      static_cast<unsigned long long>(seed), steps.size(), skipped, kills, acknowledged, in_flight_whole,
      in_flight_absent, completed_runs);
}

}  // namespace
}  // namespace robust
