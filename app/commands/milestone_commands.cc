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
using Work = WorkAnswer;

// Refusals come in two forms. The reader's are bare, as in "planned_month must be text" for the
// number 2031. The writer's carry the command name: "June" is text, so it passes here and comes
// back as "create_milestone: invalid: bad planned_month: June".
Work create_milestone(sqlite::Connection& conn, const json& body) {
  BodyReader in(body);
  auto label = in.text("label");
  if (!label) return std::unexpected(in.missing("label"));
  auto month = in.text("planned_month");
  if (!month) return std::unexpected(in.missing("planned_month"));
  // Braced initializers run left to right, so the optional fields are read in this order, and a
  // bad planned_date is met before a bad sandbox_session_id.
  milestones::NewMilestone milestone{.label = std::move(*label),
                                     .planned_month = std::move(*month),
                                     .planned_date = in.date("planned_date"),
                                     .sandbox_session_id = in.integer("sandbox_session_id"),
                                     .emoji = in.text("emoji"),
                                     .notes = in.note("notes")};
  // Must stay ahead of the write: a refused optional field is reported here, before any row is
  // stored.
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("create_milestone", milestones::create_milestone(conn, milestone));
}

// No field is required, so an empty body still reaches the writer, which is what reports an
// unknown id.
Work update_milestone(sqlite::Connection& conn, std::int64_t id, const json& body) {
  BodyReader in(body, Reading::Change);
  // Label and month have no clearable reader because a milestone cannot be created without them.
  milestones::MilestoneUpdate change{.label = in.text("label"),
                                     .planned_month = in.text("planned_month"),
                                     .planned_date = in.date_clearable("planned_date"),
                                     // Null moves the milestone back to the live plan, as a
                                     // chart's session is cleared.
                                     .sandbox_session_id = in.integer_clearable("sandbox_session_id"),
                                     .emoji = in.text_clearable("emoji"),
                                     .notes = in.note_clearable("notes")};
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("update_milestone", milestones::update_milestone(conn, id, change));
}

}  // namespace

CommandRows milestone_commands() {
  // Arguments are listed in the order the functions take them after the connection. Delete and
  // list read no body, so they bind straight to the writer and loader functions.
  return {
      command<create_milestone>("create_milestone", Access::Write, arg::body),
      command<update_milestone>("update_milestone", Access::Write, arg::id("milestoneId"), arg::body),
      command<milestones::delete_milestone>("delete_milestone", Access::Write, arg::id("milestoneId")),
      command<loader::list_milestones>("list_milestones", Access::Read),
  };
}

}  // namespace app
