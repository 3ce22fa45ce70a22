#include "app/startup/startup_db.h"

#include "db-writer/db_writer.h"

namespace app {

StartupHooks database_startup_hooks(Host& host) {
  return StartupHooks{[&host] { return host.startup_blocked(); },
                      [&host](bool blocked) { host.set_startup_blocked(blocked); },
                      // The path is the host's own, not refused while blocked: the gate
                      // runs the step before it lifts the block.
                      [&host] { run_startup_database_step(host); }};
}

void run_startup_database_step(Host& host) { db::startup_open_database(host.plan_path(), host.today()); }

}  // namespace app
