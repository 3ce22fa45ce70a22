// The user's settings: update_settings and get_settings.
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/handler_shapes.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using nlohmann::json;

// Years are integers only: 2050.0 or "2050" leave the stored year alone.
// The default account is cleared by any present value that is not an
// integer, so the page can send null (or anything else) to clear it.
settings::SettingsInput read_settings_input(const json& body) {
  settings::SettingsInput in;
  in.birth_year = body_integer(body, "birth_year");
  in.projection_end_year = body_integer(body, "projection_end_year");
  auto account = body_integer_three_state(body, "default_account_id");
  in.change_default_account = !account.is_keep();
  if (account.is_set()) in.default_account_id = account.value;
  return in;
}

std::expected<json, std::string> update_settings(sqlite::Connection& conn, const json& body) {
  return writer_answer("update_settings", settings::update_settings(conn, read_settings_input(body)));
}

}  // namespace

void add_settings_commands(CommandTable& table) {
  table.emplace("update_settings", body_command<update_settings>("update_settings"));
  table.emplace("get_settings", list_command<loader::get_settings_row>("get_settings"));
}

}  // namespace app
