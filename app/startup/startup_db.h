// The host's blocked flag and the start-up database step on the host's plan
// file, as the start-up gate uses them.
#pragma once

#include "app/app.h"
#include "app/startup/startup_gate.h"

namespace app {

// The hooks refer to `host`, which must outlive them.
StartupHooks database_startup_hooks(Host& host);

}  // namespace app
