// The user's settings: update_settings and get_settings.
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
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
  auto account = body_integer_clearable(body, "default_account_id");
  in.change_default_account = account.has_value();
  if (account) in.default_account_id = *account;
  return in;
}

db::WriteResult<json> update_settings(sqlite::Connection& conn, engine::Date today, const json& body) {
  return settings::update_settings(conn, read_settings_input(body), today);
}

}  // namespace

CommandRows settings_commands() {
  return {
      command<update_settings>("update_settings", Access::Write, arg::body),
      command<loader::get_settings_row>("get_settings", Access::Read),
  };
}

}  // namespace app
