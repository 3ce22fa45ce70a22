// Milestones: create, update, delete and their list.
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/handler_shapes.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using nlohmann::json;
using Work = std::expected<json, std::string>;

Work create_milestone(sqlite::Connection& conn, const json& body) {
  auto label = body_text(body, "label");
  if (!label) return std::unexpected(std::string("label required"));
  auto month = body_text(body, "planned_month");
  if (!month) return std::unexpected(std::string("planned_month required"));
  milestones::NewMilestone in{.label = std::move(*label),
                              .planned_month = std::move(*month),
                              .planned_date = body_text(body, "planned_date"),
                              .sandbox_session_id = body_integer(body, "sandbox_session_id"),
                              .emoji = body_text(body, "emoji"),
                              .notes = body_text(body, "notes")};
  return writer_answer("create_milestone", milestones::create_milestone(conn, in));
}

Work update_milestone(sqlite::Connection& conn, std::int64_t id, const json& body) {
  milestones::MilestoneUpdate in{.label = body_text(body, "label"),
                                 .planned_month = body_text(body, "planned_month"),
                                 .planned_date = body_text(body, "planned_date"),
                                 .sandbox_session_id = body_integer(body, "sandbox_session_id"),
                                 .emoji = body_text(body, "emoji"),
                                 .notes = body_text(body, "notes")};
  return writer_answer("update_milestone", milestones::update_milestone(conn, id, in));
}

}  // namespace

void add_milestone_commands(CommandTable& table) {
  table.emplace("create_milestone", body_command<create_milestone>("create_milestone"));
  table.emplace("update_milestone", id_body_command<update_milestone>("update_milestone", "milestoneId"));
  table.emplace("delete_milestone", delete_command<milestones::delete_milestone>("delete_milestone", "milestoneId"));
  table.emplace("list_milestones", list_command<loader::list_milestones>("list_milestones"));
}

}  // namespace app
