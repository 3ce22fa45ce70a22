// Every command of the table under bad input, on a real copy of a large
// plan: each call must settle once with JSON text or a known rejection, a
// rejected call must leave every row as it was, and whatever a call stores
// must leave the plan readable.
//
// The run is seeded (the seed is printed) and bounded; for a longer one set
// MERIVANE_ROBUST_PER_KIND (cases of each kind per command, default
// kCasesPerKind) and
// MERIVANE_ROBUST_SEED, and MERIVANE_ROBUST_ONLY=name,name to replay some
// commands only.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <set>
#include <sstream>

#include "app/app.h"
#include "robust/door_fixture.h"
#include "robust/harness.h"
#include "robust/mutations.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace robust {
namespace {

using nlohmann::json;

// Commands that must leave the plan file as it was even when they answer.
bool leaves_file_unchanged(std::string_view name) {
  return name.starts_with("list_") || name.starts_with("get_") || name.starts_with("preview_") ||
         name == "strategy_preview" || name == "project" || name == "this_month" || name == "explain_amount" ||
         name == "close_account_check" || name == "startup_state";
}

// What the crash handlers print: the call that was running.
std::string g_running;

void print_running() {
  if (!g_running.empty()) std::fprintf(stderr, "\nrobustness: the process died during %s\n", g_running.c_str());
}

std::expected<std::map<std::string, std::vector<json>>, std::string> load_examples() {
  auto text = read_testdata("examples.json");
  if (!text) return std::unexpected(text.error());
  json all;
  try {
    all = json::parse(*text);
  } catch (const json::exception& e) {
    return std::unexpected(fmt::format("examples.json: {}", e.what()));
  }
  std::map<std::string, std::vector<json>> out;
  for (const auto& [name, list] : all.items()) {
    if (name.starts_with("_")) continue;
    for (const auto& example : list) out[name].push_back(example);
  }
  return out;
}

std::set<std::string> only_commands() {
  std::set<std::string> out;
  const char* text = std::getenv("MERIVANE_ROBUST_ONLY");
  if (text == nullptr) return out;
  std::stringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) {
    if (!name.empty()) out.insert(name);
  }
  return out;
}

// Read against the table as `merivane-cmd --commands` prints it: every
// command has an example, every example names a command of the table and
// uses only the keys that command takes.
TEST(RobustExamples, EveryCommandInTheTableHasAnExampleOfItsKeys) {
  auto examples = load_examples();
  ASSERT_TRUE(examples) << examples.error();
  const json table = json::parse(app::describe_command_table());
  std::string missing;
  std::set<std::string> named;
  for (const auto& row : table) {
    const auto name = row.at("name").get<std::string>();
    named.insert(name);
    auto it = examples->find(name);
    if (it == examples->end() || it->second.empty()) {
      missing += " " + name;
      continue;
    }
    const auto keys = row.at("args").get<std::set<std::string>>();
    for (const json& example : it->second) {
      EXPECT_TRUE(example.is_object()) << name << ": " << example;
      if (!example.is_object()) continue;
      for (const auto& [key, value] : example.items()) {
        EXPECT_TRUE(keys.contains(key)) << name << " takes no " << key << ": " << example;
      }
    }
  }
  EXPECT_TRUE(missing.empty()) << "commands without an example in robust/testdata/examples.json:" << missing;
  for (const auto& [name, list] : *examples) {
    EXPECT_TRUE(named.contains(name)) << "robust/testdata/examples.json names no command of the table: " << name;
  }
}

// Many commands offer no more than this many cases of a kind, so those kinds
// are walked whole and a fault hidden in one field of one example (a loan
// date the plan loader could not read back) is met whatever the seed. Most of
// a shard's time is its set-up and its large texts; a shard stays near a
// minute.
constexpr std::size_t kCasesPerKind = 16;

// The walk is split into shards by command name so that CTest runs them
// side by side; a command joining the table lands in one shard and leaves the
// others as they were.
constexpr int kShards = 8;

int shard_of(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return static_cast<int>(h % kShards);
}

// A command that may name a sandbox: the sandbox's projection is checked too.
bool touches_sandbox(std::string_view name, const json& args) {
  if (name.find("sandbox") != std::string_view::npos) return true;
  const std::string text = args.dump(-1, ' ', false, json::error_handler_t::replace);
  return text.find("sandbox") != std::string::npos;
}

class Robustness : public StartPlanFixture<::testing::TestWithParam<int>> {
 protected:
  void SetUp() override {
    StartPlanFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(copy_plan(start_, live_));
  }
};

TEST_P(Robustness, EveryCommandAnswersBadInputWithoutHarmingThePlan) {
  const int shard = GetParam();
  const std::uint64_t seed = seed_from_env(20261212);
  const std::size_t per_kind = count_from_env("MERIVANE_ROBUST_PER_KIND", kCasesPerKind);
  std::printf(
      "robustness: shard %d of %d, seed %llu, %zu cases of each kind per command (MERIVANE_ROBUST_SEED, "
      "MERIVANE_ROBUST_PER_KIND, MERIVANE_ROBUST_ONLY)\n",
      shard + 1, kShards, static_cast<unsigned long long>(seed), per_kind);
  std::set_terminate([] {
    print_running();
    std::abort();
  });
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(print_running);
#endif

  auto examples = load_examples();
  ASSERT_TRUE(examples) << examples.error();
  auto start_digest = table_digest(start_, false);
  ASSERT_TRUE(start_digest) << start_digest.error();
  const std::set<std::string> only = only_commands();

  RecordingHost host(dir_, live_);
  struct Figures {
    std::size_t commands = 0, calls = 0, answered = 0, rejected = 0, stored = 0;
  } figures;
  const auto began = std::chrono::steady_clock::now();

  for (const auto& [name, handler] : app::command_table()) {
    if (shard_of(name) != shard || acts_outside_the_plan(name) || (!only.empty() && !only.contains(name))) continue;
    auto it = examples->find(name);
    if (it == examples->end()) continue;  // reported by RobustExamples
    ++figures.commands;
    // Each command draws from its own stream, so a command joining the
    // table leaves every other command's cases as they were.
    std::mt19937_64 rng(seed ^ std::hash<std::string>{}(name));
    const std::vector<Case> cases = pick_cases(it->second, per_kind, rng);
    auto replay = [&](const Case& c) {
      return fmt::format("{} (seed {}, {}) with {}", name, seed, c.what, abbreviate(c.args));
    };
    int failures = 0;
    auto fail = [&](const std::string& problem, const std::string& call) {
      if (++failures <= 8) ADD_FAILURE() << problem << "\n  call: " << call;
    };

    const auto command_began = std::chrono::steady_clock::now();
    // Every command starts from the same file, so its failures replay alone.
    ASSERT_TRUE(copy_plan(start_, live_));
    Digest digest = *start_digest;
    auto counter = change_counter(live_);
    std::vector<const Case*> stored;
    bool sandbox = false;
    for (const Case& c : cases) {
      g_running = replay(c);
      Outcome outcome;
      try {
        outcome = call(host, name, c.args);
      } catch (const std::exception& e) {
        g_running.clear();
        fail(fmt::format("the command threw {}", e.what()), replay(c));
        continue;
      }
      g_running.clear();
      ++figures.calls;
      if (auto shape = check_reply_shape(outcome)) {
        fail(*shape, replay(c));
        continue;
      }
      outcome.reply.ok ? ++figures.answered : ++figures.rejected;
      // An example is a valid call: one the command refuses walks only its
      // refusal, so the derived cases would miss every path behind it.
      if (c.kind == "example" && !outcome.reply.ok) {
        fail(fmt::format("the command rejects its example: {}", abbreviate(json::parse(outcome.reply.json))),
             replay(c));
      }

      const auto now_counter = change_counter(live_);
      if (now_counter && now_counter == counter) continue;
      counter = now_counter;
      auto after = table_digest(live_, false);
      if (!after) {
        fail(fmt::format("the plan file cannot be read after the call: {}", after.error()), replay(c));
        ASSERT_TRUE(copy_plan(start_, live_));
        digest = *start_digest;
        counter = change_counter(live_);
        continue;
      }
      if (*after == digest) continue;
      const std::string tables = changed_tables(digest, *after);
      digest = *after;
      if (!outcome.reply.ok) {
        fail(fmt::format("a rejected call changed rows of {}", tables), replay(c));
      } else if (leaves_file_unchanged(name)) {
        fail(fmt::format("a command that only reads or previews changed rows of {}", tables), replay(c));
      } else {
        ++figures.stored;
        stored.push_back(&c);
        sandbox = sandbox || touches_sandbox(name, c.args);
      }
    }

    // What the command stored must leave the plan readable. The views are
    // checked once over everything the command's cases stored; when they
    // fail, each stored case is replayed alone to name the culprit.
    if (!stored.empty()) {
      auto problem = check_file_sound(live_);
      if (!problem) problem = check_views_answer(host, sandbox ? std::optional<std::int64_t>(9001) : std::nullopt);
      if (problem) {
        bool named = false;
        for (const Case* c : stored) {
          ASSERT_TRUE(copy_plan(start_, live_));
          (void)call(host, name, c->args);
          auto alone = check_file_sound(live_);
          if (!alone) alone = check_views_answer(host, 9001);
          if (alone) {
            fail(*alone, replay(*c));
            named = true;
          }
        }
        if (!named) {
          std::string all;
          for (const Case* c : stored) all += "\n  call: " + replay(*c);
          fail(fmt::format("{} after these calls together", *problem), all);
        }
      }
    }
    std::printf("robustness: %s: %zu cases, %zu stored a change, %.1f s\n", name.c_str(), cases.size(), stored.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - command_began).count());
    if (failures > 8) ADD_FAILURE() << name << ": " << failures - 8 << " more failures not shown";
  }

  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf(
      "robustness: shard %d: %zu commands, %zu calls (%zu answered, %zu rejected), %zu stored a change; "
      "%.1f s\n",
      shard + 1, figures.commands, figures.calls, figures.answered, figures.rejected, figures.stored, seconds);
}

INSTANTIATE_TEST_SUITE_P(Shards, Robustness, ::testing::Range(0, kShards),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return fmt::format("shard{}", info.param + 1);
                         });

}  // namespace
}  // namespace robust
