/*
 * Builds the program's single table of commands from the rows of the command groups, and describes
 * that table as JSON text. The table is made on the first call and shared by later ones, so
 * callers need no set-up step. A name registered twice stops the program during that first build.
 */
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/commands/command_rows.h"

namespace app {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    for (auto group : {projection_commands, completion_commands, shell_commands, income_commands, account_commands,
                       card_commands, strategy_commands, scenario_commands, one_time_commands, settings_commands,
                       milestone_commands, chart_commands, transfer_commands, bill_commands, sandbox_commands,
                       sandbox_item_commands, delete_preview_commands}) {
      for (CommandRow& row : group()) {
        if (!t.emplace(row.name, std::move(row.command)).second) {
          // Two rows of one name: the second would never run.
          std::fprintf(stderr, "the command %.*s is registered twice\n", static_cast<int>(row.name.size()),
                       row.name.data());
          std::abort();
        }
      }
    }
    return t;
  }();
  return table;
}

std::string describe_command_table() {
  std::string out = "[";
  const char* separator = "\n";
  for (const auto& [name, command] : command_table()) {
    nlohmann::ordered_json row;
    row["name"] = name;
    row["access"] = command.access == Access::Write ? "write" : command.access == Access::Preview ? "preview" : "read";
    row["args"] = command.keys;
    // The separator changes after the first row, so the comma stands between rows and none trails
    // before the closing bracket.
    out += separator + row.dump();
    separator = ",\n";
  }
  return out + "\n]\n";
}

}  // namespace app
