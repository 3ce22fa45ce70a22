#include "app/startup_db.h"

#include <atomic>

namespace app {

namespace {
// Until the database layer's start-up step lands, the flag lives here.
std::atomic<bool> g_blocked{false};
}  // namespace

StartupHooks database_startup_hooks(Host&) {
  return StartupHooks{[] { return g_blocked.load(); }, [](bool b) { g_blocked = b; }, [] {}};
}

}  // namespace app
