/*
 * Step 8 reports success without touching the connection it is given.
 */
#include "db-writer/upgrade_steps.h"

namespace migrate {
db::WriteResult<void> step_8(sqlite::Connection&) { return {}; }
}  // namespace migrate
