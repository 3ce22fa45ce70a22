// The what-if sessions themselves: create, change, delete, copy and list.
#include <expected>
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "app/body_fields.h"
#include "app/command_error.h"
#include "app/commands/handler_shapes.h"
#include "app/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using Answer = std::expected<nlohmann::json, std::string>;

// The body of create_sandbox and duplicate_sandbox; `label` is required.
std::expected<sandboxes::SandboxInput, std::string> read_session_body(const nlohmann::json& body) {
  // `body_text` gives nothing both for a missing key and for a value that is not text. A label of
  // 5 is therefore answered with "label required", while notes or a color of the wrong type are
  // silently dropped. An empty label counts as present.
  sandboxes::SandboxInput in;
  auto label = body_text(body, "label");
  if (!label) return std::unexpected("label required");
  in.label = std::move(*label);
  in.notes = body_text(body, "notes");
  // Only a JSON integer counts, so true, "1" and 1.5 all become 0.
  in.is_archived = body_integer(body, "is_archived").value_or(0);
  in.color = body_text(body, "color");
  return in;
}

// Works in two stages: a missing `body` argument is rejected before the writing run starts, and
// its fields are checked inside the run. The lambda holds the decoded body by reference, so it has
// to finish before this function returns.
void create_sandbox(Host& host, const nlohmann::json& args, const Responder& respond) {
  auto body = decode_json_arg("create_sandbox", "body", args);
  if (!body) return reject_args(respond, body.error());
  run_writing_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
    auto in = read_session_body(*body);
    if (!in) return std::unexpected(std::move(in.error()));
    return writer_answer("create_sandbox", sandboxes::create_sandbox(conn, *in));
  });
}

// The id is decoded before the body, so a call with both wrong reports the id. No field is
// required, and an empty body is a valid change.
void update_sandbox(Host& host, const nlohmann::json& args, const Responder& respond) {
  auto id = decode_id_arg("update_sandbox", "sandboxId", args);
  if (!id) return reject_args(respond, id.error());
  auto body = decode_json_arg("update_sandbox", "body", args);
  if (!body) return reject_args(respond, body.error());
  run_writing_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
    // A field left empty keeps its stored value. Null reads as empty too, so notes can be blanked
    // with "" but not with null. `is_archived` gets no default here: a 0 would bring an archived
    // session back whenever another field was edited.
    sandboxes::SandboxUpdate in;
    in.label = body_text(*body, "label");
    in.notes = body_text(*body, "notes");
    in.is_archived = body_integer(*body, "is_archived");
    in.color = body_text(*body, "color");
    return writer_answer("update_sandbox", sandboxes::update_sandbox(conn, *id, in));
  });
}

void delete_sandbox(Host& host, const nlohmann::json& args, const Responder& respond) {
  auto id = decode_id_arg("delete_sandbox", "sandboxId", args);
  if (!id) return reject_args(respond, id.error());
  run_writing_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
    return writer_answer("delete_sandbox", sandboxes::delete_sandbox(conn, *id));
  });
}

// The copy takes its label from the body, not from the source, so the label is required as in a
// create. It is checked before the writer looks for the source.
void duplicate_sandbox(Host& host, const nlohmann::json& args, const Responder& respond) {
  auto id = decode_id_arg("duplicate_sandbox", "sandboxId", args);
  if (!id) return reject_args(respond, id.error());
  auto body = decode_json_arg("duplicate_sandbox", "body", args);
  if (!body) return reject_args(respond, body.error());
  run_writing_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
    auto in = read_session_body(*body);
    if (!in) return std::unexpected(std::move(in.error()));
    return writer_answer("duplicate_sandbox", sandboxes::duplicate_sandbox(conn, *id, *in));
  });
}

// The arguments are ignored. A loader error is turned into text and given the command's name here,
// because this path does not go through `writer_answer`.
void list_sandboxes(Host& host, const nlohmann::json&, const Responder& respond) {
  run_reading_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
    auto rows = loader::list_sandboxes(conn);
    if (!rows) return std::unexpected(command_failure("list_sandboxes", loader::loader_error_text(rows.error())));
    return std::move(*rows);
  });
}

}  // namespace

// The names here are repeated as literals inside the handlers, where they form the error texts; a
// renamed command needs both changed.
void add_sandbox_commands(CommandTable& table) {
  table.emplace("create_sandbox", create_sandbox);
  table.emplace("update_sandbox", update_sandbox);
  table.emplace("delete_sandbox", delete_sandbox);
  table.emplace("duplicate_sandbox", duplicate_sandbox);
  table.emplace("list_sandboxes", list_sandboxes);
}

}  // namespace app
