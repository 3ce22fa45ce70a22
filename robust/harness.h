// What the robustness, kill and two-writer tests share: the plan file they
// start from, a digest of every table's rows, one call through the
// dispatcher with its settlements counted, and the checks that a call's
// answer is well formed and the plan file is still sound.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "db-writer/db_writer.h"
#include "engine/engine.h"

namespace robust {

// Every test runs with this "today" (the plan's months are placed around
// June 2026), so the same command sequence gives the same file.
engine::Date today();

// A host whose services record instead of acting: quitting only notes the
// exit code, tasks run at once on the calling thread. Its today is today().
class RecordingHost : public app::Host {
 public:
  RecordingHost(std::filesystem::path dir, std::string plan) : dir_(std::move(dir)), plan_(std::move(plan)) {}
  std::expected<std::filesystem::path, std::string> app_data_dir() override { return dir_; }
  std::expected<std::string, std::string> plan_path() override { return plan_; }
  engine::Date today() override { return robust::today(); }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int code) override { exit_code = code; }
  void post_to_main(std::function<void()> fn) override { fn(); }
  std::optional<int> exit_code;

 private:
  std::filesystem::path dir_;
  std::string plan_;
};

// The file the tests start from: the benchmarks' heavy plan with the rows of
// testdata/fixture.sql on top (sandbox sessions and their items, a second
// scenario, one-time items, milestones, a chart, a stored payoff plan).
std::expected<void, std::string> write_start_plan(const std::string& path);

// Puts the start plan at `path`: a copy of the file named by
// MERIVANE_ROBUST_START_PLAN when that is set (CTest builds it once per run),
// else a plan written afresh.
std::expected<void, std::string> make_start_plan(const std::string& path);

// Commands that act on the world outside the plan file rather than record:
// the browser links open a browser, the update check reaches the product's
// web site, closing other copies signals processes. The walks over the
// command table leave them out.
bool acts_outside_the_plan(std::string_view name);

// The bytes of the file at `path`, empty when it cannot be read.
std::string file_bytes(const std::string& path);
// Whether the file at `path` holds exactly `expected`, read as file_bytes
// reads it (a file that cannot be read holds nothing).
bool same_bytes(const std::string& path, std::string_view expected);

// A source file of this folder's testdata, read whole.
std::expected<std::string, std::string> read_testdata(std::string_view name);

// One 64-bit digest per table (sqlite_sequence included), over every row in
// rowid order. With `ignore_stamps` the columns filled from the clock
// (created_at, updated_at, completed_at, recorded_at, recorded_on,
// balance_updated_at, applied_at) are left out, so that two runs of the
// same writes at different times of day agree.
using Digest = std::map<std::string, std::uint64_t>;
std::expected<Digest, std::string> table_digest(const std::string& path, bool ignore_stamps);

// The tables whose digests differ, "a, b".
std::string changed_tables(const Digest& before, const Digest& after);

// SQLite's file change counter, which every committed write moves: an
// unchanged counter (and no journal beside the file) means unchanged rows,
// which spares the full digest after most calls.
std::optional<std::uint32_t> change_counter(const std::string& path);

// "ok" and no foreign-key violation, else what was found.
std::optional<std::string> check_file_sound(const std::string& path);

struct Outcome {
  int settled = 0;
  app::Reply reply;
};

// Runs one command through the dispatcher; the handlers settle before they
// return, so the count is final when this returns.
Outcome call(app::Host& host, std::string_view name, const nlohmann::json& args);

// The shape every settled call must have: answer text that is valid JSON; a
// rejection that is a plain string or a CommandError {code, detail} with a
// known code. Empty when the reply is sound.
std::optional<std::string> check_reply_shape(const Outcome& outcome);

// The loader's text for a plan without a baseline scenario, the one
// rejection of the views that a command may legitimately cause.
inline constexpr std::string_view kNoBaselineText = "no baseline scenario found";

// `project` and `this_month` of the live plan, and `project` of sandbox
// `sandbox_id` when given, still answer (or, for a session a command
// deleted, refuse it as not found). Empty when they do.
std::optional<std::string> check_views_answer(app::Host& host, std::optional<std::int64_t> sandbox_id);

// A shortened form of an argument object for messages: long strings and
// deep nesting are described rather than printed.
std::string abbreviate(const nlohmann::json& value);

// Copies a plan file with nothing beside it (no journal) over `to`.
std::expected<void, std::string> copy_plan(const std::string& from, const std::string& to);

// The seed of a run: MERIVANE_ROBUST_SEED when set, else `fallback`.
std::uint64_t seed_from_env(std::uint64_t fallback);
// A count from the environment variable `name` when set, else `fallback`.
std::size_t count_from_env(const char* name, std::size_t fallback);

}  // namespace robust
