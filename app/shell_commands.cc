#include "app/app.h"

namespace app {

void add_shell_commands(CommandTable&) {}

}  // namespace app
