#include "app/startup/startup_db.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "app/startup/db_steps.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

// What the last start-up step of this process could not do with the plan at
// a path: kept for the start-up question, which says it at once.
std::mutex g_problems_mutex;
std::map<std::string, db::StartupFailure> g_problems;

std::optional<db::StartupFailure> kept_problem(const std::string& path) {
  std::lock_guard lock(g_problems_mutex);
  const auto kept = g_problems.find(path);
  if (kept == g_problems.end()) return std::nullopt;
  return kept->second;
}

// The sentence kept for the host's plan while the plan is still not there.
std::optional<std::string> plan_not_made(Host& host) {
  const auto path = host.plan_path();
  if (!path) return std::nullopt;
  const auto kept = kept_problem(*path);
  if (!kept || !kept->not_made) return std::nullopt;
  struct stat st {};
  if (::stat(path->c_str(), &st) == 0 && st.st_size > 0) return std::nullopt;
  return kept->not_made;
}

// The plan is there but the start-up step could not open it: when no read
// can open it either (a damaged file, one of a newer version, an older one
// that could not be brought up to date), nothing the page asks can be
// answered, and the reader's sentence says why at once. Asked afresh each
// time, so a plan put right meanwhile opens; a plan that can still be read
// (a read-only one) is shown, and each change is refused on its own.
std::optional<std::string> plan_not_opened(Host& host) {
  const auto path = host.plan_path();
  if (!path) return std::nullopt;
  const auto kept = kept_problem(*path);
  if (!kept || !kept->not_opened) return std::nullopt;
  auto read = open_for_reading(*path);
  if (read) return std::nullopt;
  return std::move(read.error().detail);
}

}  // namespace

StartupHooks database_startup_hooks(Host& host) {
  return StartupHooks{[&host] { return host.startup_blocked(); },
                      [&host](bool blocked) { host.set_startup_blocked(blocked); },
                      // The path is the host's own, not refused while blocked: the gate
                      // runs the step before it lifts the block.
                      [&host] { run_startup_database_step(host); }, [&host] { return plan_not_made(host); },
                      [&host] { return plan_not_opened(host); }};
}

void run_startup_database_step(Host& host) {
  const auto path = host.plan_path();
  const auto problem = db::startup_open_database(path, host.today());
  if (!path) return;
  std::lock_guard lock(g_problems_mutex);
  if (problem) {
    g_problems[*path] = std::move(*problem);
  } else {
    g_problems.erase(*path);
  }
}

}  // namespace app
