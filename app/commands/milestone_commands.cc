// Milestones: create, update, delete and their list.
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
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

db::WriteResult<json> update_milestone(sqlite::Connection& conn, std::int64_t id, const json& body) {
  milestones::MilestoneUpdate in{.label = body_text(body, "label"),
                                 .planned_month = body_text(body, "planned_month"),
                                 .planned_date = body_text(body, "planned_date"),
                                 .sandbox_session_id = body_integer(body, "sandbox_session_id"),
                                 .emoji = body_text(body, "emoji"),
                                 .notes = body_text(body, "notes")};
  return milestones::update_milestone(conn, id, in);
}

}  // namespace

CommandRows milestone_commands() {
  return {
      command<create_milestone>("create_milestone", Access::Write, arg::body),
      command<update_milestone>("update_milestone", Access::Write, arg::id("milestoneId"), arg::body),
      command<milestones::delete_milestone>("delete_milestone", Access::Write, arg::id("milestoneId")),
      command<loader::list_milestones>("list_milestones", Access::Read),
  };
}

}  // namespace app
