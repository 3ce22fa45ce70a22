#include "app/startup_db.h"

#include "db-writer/db_writer.h"

namespace app {

StartupHooks database_startup_hooks(Host&) {
  return StartupHooks{[] { return db::startup_blocked.load() == 1; },
                      [](bool blocked) { db::startup_blocked.exchange(blocked ? 1 : 0); },
                      [] {
                        if (db::startup_blocked.load() == 1) {
                          // The gate has already found no other copy; the database layer's
                          // retry runs the step past the block and clears the flag after it.
                          db::retry_blocked_startup([] { return false; });
                        } else {
                          db::startup_open_database();
                        }
                      }};
}

}  // namespace app
