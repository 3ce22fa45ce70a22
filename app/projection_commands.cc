#include "app/app.h"

namespace app {

void add_projection_commands(CommandTable&) {}

}  // namespace app
