#include "app/app.h"

namespace app {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    add_projection_commands(t);
    add_completion_commands(t);
    add_shell_commands(t);
    add_income_commands(t);
    add_sandbox_commands(t);
    add_sandbox_item_commands(t);
    return t;
  }();
  return table;
}

}  // namespace app
