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

// Years are integers only: 2050.0 or "2050" are refused. Null clears the
// birth year and the default account; the end year refuses it.
std::expected<settings::SettingsInput, CommandError> read_settings_input(const json& body) {
  BodyReader fields(body, Reading::Change);
  settings::SettingsInput in;
  in.birth_year = fields.integer_clearable("birth_year");
  in.projection_end_year = fields.integer("projection_end_year");
  in.default_account_id = fields.integer_clearable("default_account_id");
  if (fields.finish()) return std::unexpected(*fields.refusal());
  return in;
}

WorkAnswer update_settings(sqlite::Connection& conn, engine::Date today, const json& body) {
  auto in = read_settings_input(body);
  if (!in) return std::unexpected(std::move(in.error()));
  return writer_answer("update_settings", settings::update_settings(conn, *in, today));
}

}  // namespace

CommandRows settings_commands() {
  return {
      command<update_settings>("update_settings", Access::Write, arg::body),
      command<loader::get_settings_row>("get_settings", Access::Read),
  };
}

}  // namespace app
