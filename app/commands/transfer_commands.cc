// The transfer commands: create, change and delete transfers and their
// month-by-month changes, and list them. Unlike the other command groups a
// failure of the work is answered with the writer's own text ("invalid:
// ..." or "sqlite: ..."), without the command's name. A field of the body
// that is refused or not given is answered bare, as at every other door.
#include <optional>
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "app/month_args.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using Answer = WorkAnswer;

template <typename T>
std::unexpected<CommandError> failed(const db::WriteResult<T>& r) {
  return std::unexpected(command_error_of(r.error(), r.error().text()));
}

// A body the writer's reader refused, before any writer runs: its sentence
// bare, as every door answers a body field refused or not given.
template <typename T>
std::unexpected<CommandError> unreadable(const db::WriteResult<T>& r) {
  return std::unexpected(CommandError(r.error().message, r.error().about));
}

// The writer picks its fields out of the body itself; they are read here
// first by the command layer's kinds, so a field of the wrong kind is refused
// instead of being taken as not given.
// An update reads the fields the transfer may be without as clearable ones
// (null clears them; a label cleared takes the writer's own) and refuses null
// for the others. `in` may have read fields of its own before (the preview's
// `id`); the reading ends here.
std::optional<std::unexpected<CommandError>> refused_transfer_fields(BodyReader& in, Reading reading) {
  const bool change = reading == Reading::Change;
  auto text = [&](std::string_view key) { change ? (void)in.text_clearable(key) : (void)in.text(key); };
  auto number = [&](std::string_view key) { change ? (void)in.number_clearable(key) : (void)in.number(key); };
  text("label");
  in.integer("from_account_id");
  in.integer("to_account_id");
  in.text("frequency");
  in.text("amount_mode");
  number("amount");
  number("keep_at_least");
  in.text("start_month");
  text("end_month");
  number("stop_after_total");
  change ? (void)in.note_clearable("notes") : (void)in.note("notes");
  in.integer("sandbox_session_id");
  in.number("moved_so_far");
  if (!in.finish()) return std::nullopt;
  return std::unexpected(*in.refusal());
}

std::optional<std::unexpected<CommandError>> refused_transfer_fields(const nlohmann::json& body, Reading reading,
                                                                     std::string name = "body") {
  BodyReader in(body, reading, std::move(name));
  return refused_transfer_fields(in, reading);
}

std::optional<std::unexpected<CommandError>> refused_change_fields(const nlohmann::json& body,
                                                                   std::string name = "body") {
  BodyReader in(body, Reading::New, std::move(name));
  in.integer("transfer_id");
  in.text("effective_month");
  in.text("kind");
  in.number("value");
  in.yes_no("one_month");
  in.integer("sandbox_session_id");
  if (!in.finish()) return std::nullopt;
  return std::unexpected(*in.refusal());
}

// What `update_transfer` stores of a body: the transfer as stored with the
// body's keys over it (a key left out keeps its value), and the corrected
// moved-so-far figure (none leaves the stored figure as it is). The preview
// of an update reads its body here too, so it writes what the save would; its
// reader has read the transfer's `id` from the body first.
std::expected<transfers::PreviewUpdate, CommandError> read_transfer_update(sqlite::Connection& conn, std::int64_t id,
                                                                           const nlohmann::json& body, BodyReader& in) {
  if (auto refused = refused_transfer_fields(in, Reading::Change)) return std::unexpected(refused->error());
  auto stored = transfers::get_transfer(conn, id);
  if (!stored) return failed(stored);
  nlohmann::json form = std::move(*stored);
  if (body.is_object()) {
    for (const auto& [key, value] : body.items()) form[key] = value;
  }
  auto input = transfers::read_transfer_input(form);
  if (!input) return unreadable(input);
  return transfers::PreviewUpdate{id, std::move(*input), BodyReader(body).number("moved_so_far")};
}

Answer create_transfer(sqlite::Connection& conn, const nlohmann::json& body) {
  if (auto refused = refused_transfer_fields(body, Reading::New)) return *refused;
  auto input = transfers::read_transfer_input(body);
  if (!input) return unreadable(input);
  auto record = transfers::add_transfer(conn, std::move(*input));
  if (!record) return failed(record);
  return std::move(*record);
}

Answer update_transfer(sqlite::Connection& conn, std::int64_t id, const nlohmann::json& body) {
  BodyReader in(body, Reading::Change);
  auto update = read_transfer_update(conn, id, body, in);
  if (!update) return std::unexpected(std::move(update.error()));
  auto record = transfers::update_transfer(conn, id, std::move(update->input), update->moved_so_far);
  if (!record) return failed(record);
  return std::move(*record);
}

Answer set_transfer_change(sqlite::Connection& conn, engine::Date today, const nlohmann::json& body) {
  if (auto refused = refused_change_fields(body)) return *refused;
  auto input = transfers::read_transfer_change_input(body);
  if (!input) return unreadable(input);
  auto record = transfers::store_transfer_change(conn, *input, today);
  if (!record) return failed(record);
  return std::move(*record);
}

// The request of the transfer form's preview: one of `create`, `update` and
// `change`. The first the body holds decides, whatever its value, and is read
// first; another beside it is then refused as a field the preview does not
// read. The texts about the request itself go to the page bare: one that is
// no object reads "{kind} must be an object" whatever its kind.
std::expected<transfers::TransferPreviewRequest, CommandError> read_preview_request(sqlite::Connection& conn,
                                                                                    std::string_view kind,
                                                                                    const nlohmann::json& inner) {
  if (BodyReader request(inner, Reading::New, std::string(kind)); !request.body_is_object()) {
    return std::unexpected(*request.refusal());
  }
  if (kind == "create") {
    if (auto refused = refused_transfer_fields(inner, Reading::New, std::string(kind))) {
      return std::unexpected(refused->error());
    }
    auto input = transfers::read_transfer_input(inner);
    if (!input) return unreadable(input);
    return transfers::PreviewCreate{std::move(*input)};
  }
  if (kind == "update") {
    BodyReader update(inner, Reading::Change, std::string(kind));
    const std::optional<std::int64_t> id = update.integer("id");
    if (!id) return std::unexpected(update.missing("id"));
    return read_transfer_update(conn, *id, inner, update);
  }
  if (auto refused = refused_change_fields(inner, std::string(kind))) return std::unexpected(refused->error());
  auto change = transfers::read_transfer_change_input(inner);
  if (!change) return unreadable(change);
  return transfers::PreviewChange{std::move(*change)};
}

std::expected<transfers::TransferPreviewRequest, CommandError> preview_request(sqlite::Connection& conn,
                                                                               const nlohmann::json& body) {
  constexpr std::string_view kNoRequest = "create, update or change required";
  BodyReader in(body);
  // One request a call: a second would be dropped with success, and a key
  // that is none of them is refused as any body refuses an unknown key.
  std::optional<std::pair<std::string_view, const nlohmann::json*>> asked;
  for (std::string_view kind : {"create", "update", "change"}) {
    const nlohmann::json* inner = in.any(kind);
    if (inner == nullptr) continue;
    if (asked) {
      return std::unexpected(CommandError("give only one of create, update or change",
                                          db::RefusalFields{"one_request", std::string(kind)}));
    }
    asked.emplace(kind, inner);
  }
  if (in.finish()) return std::unexpected(*in.refusal());
  if (!asked) return std::unexpected(CommandError(std::string(kNoRequest), db::RefusalFields{"one_request"}));
  return read_preview_request(conn, asked->first, *asked->second);
}

Answer preview_transfer(sqlite::Connection& conn, engine::Date today, const nlohmann::json& body) {
  auto request = preview_request(conn, body);
  if (!request) return std::unexpected(std::move(request.error()));
  auto preview = transfers::preview_transfer(conn, *request, engine::month_start(today));
  if (!preview) return failed(preview);
  return std::move(*preview);
}

// A write that answers nothing: null, or the writer's text.
Answer null_or_failure(const db::WriteResult<void>& done) {
  if (!done) return failed(done);
  return nlohmann::json(nullptr);
}

Answer delete_transfer(sqlite::Connection& conn, std::int64_t id) {
  return null_or_failure(transfers::delete_transfer(conn, id));
}

Answer delete_transfer_change(sqlite::Connection& conn, std::int64_t id) {
  return null_or_failure(transfers::delete_transfer_change(conn, id));
}

Answer clear_transfer_month(sqlite::Connection& conn, engine::Date today, std::int64_t id, const std::string& month) {
  return null_or_failure(transfers::clear_transfer_month(conn, id, month, today));
}

}  // namespace

CommandRows transfer_commands() {
  constexpr auto kWrite = Access::Write;
  return {
      command<create_transfer>("create_transfer", kWrite, arg::body),
      command<update_transfer>("update_transfer", kWrite, arg::id("itemId"), arg::body),
      command<delete_transfer>("delete_transfer", kWrite, arg::id("itemId")),
      command<set_transfer_change>("set_transfer_change", kWrite, arg::body),
      command<delete_transfer_change>("delete_transfer_change", kWrite, arg::id("itemId")),
      command<clear_transfer_month>("clear_transfer_month", kWrite, arg::id("transferId"), arg::text("month")),
      // Opened for writing: the preview writes inside a transaction that it
      // always rolls back.
      command<preview_transfer>("preview_transfer", Access::Preview, arg::body),
      command<loader::list_transfers>("list_transfers", Access::Read,
                                      arg::optional_record_id("sandboxId", db::RowKind::SandboxSession)),
  };
}

}  // namespace app
