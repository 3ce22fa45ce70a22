// The start-up database step and the process-wide blocked flag, as the
// start-up gate uses them.
#pragma once

#include "app/app.h"
#include "app/startup_gate.h"

namespace app {

StartupHooks database_startup_hooks(Host& host);

}  // namespace app
