#include "app/app.h"

namespace app {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    add_projection_commands(t);
    add_completion_commands(t);
    add_shell_commands(t);
    add_income_commands(t);
    add_account_commands(t);
    add_card_commands(t);
    add_strategy_commands(t);
    add_scenario_commands(t);
    add_one_time_commands(t);
    add_settings_commands(t);
    add_milestone_commands(t);
    add_chart_commands(t);
    add_transfer_commands(t);
    add_bill_commands(t);
    add_sandbox_commands(t);
    add_sandbox_item_commands(t);
    add_delete_preview_commands(t);
    return t;
  }();
  return table;
}

}  // namespace app
