#include "app/startup/startup_db.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "db-writer/db_writer.h"

namespace app {
namespace {

// Why the last start-up step of this process could not make the plan at a
// path: kept for the start-up question, which says it at once.
std::mutex g_problems_mutex;
std::map<std::string, std::string> g_problems;

// The sentence kept for the host's plan while the plan is still not there.
std::optional<std::string> plan_not_made(Host& host) {
  const auto path = host.plan_path();
  if (!path) return std::nullopt;
  std::lock_guard lock(g_problems_mutex);
  const auto kept = g_problems.find(*path);
  if (kept == g_problems.end()) return std::nullopt;
  struct stat st {};
  if (::stat(path->c_str(), &st) == 0 && st.st_size > 0) return std::nullopt;
  return kept->second;
}

}  // namespace

StartupHooks database_startup_hooks(Host& host) {
  return StartupHooks{[&host] { return host.startup_blocked(); },
                      [&host](bool blocked) { host.set_startup_blocked(blocked); },
                      // The path is the host's own, not refused while blocked: the gate
                      // runs the step before it lifts the block.
                      [&host] { run_startup_database_step(host); }, [&host] { return plan_not_made(host); }};
}

void run_startup_database_step(Host& host) {
  const auto path = host.plan_path();
  const auto problem = db::startup_open_database(path, host.today());
  if (!path) return;
  std::lock_guard lock(g_problems_mutex);
  if (problem) {
    g_problems[*path] = *problem;
  } else {
    g_problems.erase(*path);
  }
}

}  // namespace app
