// The what-if sessions themselves: create, change, delete, copy and list.
#include <expected>
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using Answer = WorkAnswer;

// The body of create_sandbox and duplicate_sandbox; `label` is required.
std::expected<sandboxes::SandboxInput, CommandError> read_session_body(const nlohmann::json& body) {
  BodyReader fields(body);
  sandboxes::SandboxInput in;
  auto label = fields.text("label");
  // A body without a label is answered "label required", while a label of 5 is answered "label
  // must be text".
  if (!label) return std::unexpected(fields.missing("label"));
  in.label = std::move(*label);
  in.notes = fields.note("notes");
  in.is_archived = fields.flag("is_archived").value_or(0);
  in.color = fields.text("color");
  // Comes after the last read: a color of 3 is refused here, before any writer has run.
  if (fields.finish()) return std::unexpected(*fields.refusal());
  return in;
}

Answer create_sandbox(sqlite::Connection& conn, const nlohmann::json& body) {
  auto in = read_session_body(body);
  if (!in) return std::unexpected(std::move(in.error()));
  return writer_answer("create_sandbox", sandboxes::create_sandbox(conn, *in));
}

// The label may be left out here. An absent field keeps the stored value, while null clears notes
// or color. The flag gets no default, since a 0 in its place would unarchive a session on a mere
// change of label.
Answer update_sandbox(sqlite::Connection& conn, std::int64_t id, const nlohmann::json& body) {
  BodyReader fields(body, Reading::Change);
  sandboxes::SandboxUpdate in;
  in.label = fields.text("label");
  in.notes = fields.note_clearable("notes");
  in.is_archived = fields.flag("is_archived");
  in.color = fields.text_clearable("color");
  if (fields.finish()) return std::unexpected(*fields.refusal());
  return writer_answer("update_sandbox", sandboxes::update_sandbox(conn, id, in));
}

// The copy takes its label and color from the body. An is_archived of 1 is accepted, yet the copy
// starts with 0.
Answer duplicate_sandbox(sqlite::Connection& conn, std::int64_t id, const nlohmann::json& body) {
  auto in = read_session_body(body);
  if (!in) return std::unexpected(std::move(in.error()));
  return writer_answer("duplicate_sandbox", sandboxes::duplicate_sandbox(conn, id, *in));
}

}  // namespace

// The arg entries stand in the order of the handler's parameters after the connection. Deleting
// and listing read no body, so their rows name the writer and loader functions directly.
CommandRows sandbox_commands() {
  constexpr auto kWrite = Access::Write;
  return {
      command<create_sandbox>("create_sandbox", kWrite, arg::body),
      command<update_sandbox>("update_sandbox", kWrite, arg::id("sandboxId"), arg::body),
      command<sandboxes::delete_sandbox>("delete_sandbox", kWrite, arg::id("sandboxId")),
      command<duplicate_sandbox>("duplicate_sandbox", kWrite, arg::id("sandboxId"), arg::body),
      command<loader::list_sandboxes>("list_sandboxes", Access::Read),
  };
}

}  // namespace app
