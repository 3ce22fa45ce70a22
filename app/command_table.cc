#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/commands/command_rows.h"

namespace app {

// The account, card and strategy groups still fill a table of handlers; their
// rows are described here until each of their files answers rows itself.
void add_account_commands(CommandTable& table);
void add_card_commands(CommandTable& table);
void add_strategy_commands(CommandTable& table);

namespace {

struct Described {
  std::string_view name;
  Access access;
  std::vector<std::string> keys;
};

CommandRows described_rows(void (*add)(CommandTable&), const std::vector<Described>& rows) {
  CommandTable handlers;
  add(handlers);
  CommandRows out;
  for (const auto& row : rows) {
    out.push_back({row.name, Command{std::move(handlers.at(std::string(row.name)).run), row.access, row.keys}});
  }
  return out;
}

}  // namespace

CommandRows account_commands() {
  constexpr auto kWrite = Access::Write;
  return described_rows(add_account_commands, {{"create_account", kWrite, {"body"}},
                                               {"update_account", kWrite, {"accountId", "body"}},
                                               {"update_balance", kWrite, {"accountId", "body"}},
                                               {"delete_account", kWrite, {"accountId"}},
                                               {"close_account", kWrite, {"accountId"}},
                                               {"reopen_account", kWrite, {"accountId"}},
                                               {"close_account_check", kWrite, {"accountId"}},
                                               {"list_closed_accounts", kWrite, {}},
                                               {"list_accounts", Access::Read, {}}});
}

CommandRows card_commands() {
  constexpr auto kWrite = Access::Write;
  return described_rows(add_card_commands, {{"ccpif_setup", kWrite, {"accountId", "body"}},
                                            {"toggle_bill_lock", kWrite, {"billId"}},
                                            {"set_statement_window", kWrite, {"accountId", "body"}},
                                            {"get_statement_window", Access::Read, {"accountId"}},
                                            {"cc_set_mode", kWrite, {"accountId", "body"}}});
}

CommandRows strategy_commands() {
  constexpr auto kWrite = Access::Write;
  return described_rows(add_strategy_commands, {{"strategy_preview", kWrite, {"body"}},
                                                {"strategy_apply", kWrite, {"body"}},
                                                {"strategy_clear", kWrite, {}},
                                                {"get_strategy_config", Access::Read, {}}});
}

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
    row["access"] = command.access == Access::Write ? "write" : "read";
    row["args"] = command.keys;
    out += separator + row.dump();
    separator = ",\n";
  }
  return out + "\n]\n";
}

}  // namespace app
