// What a what-if session holds: its own income streams and bills, cut-offs
// of income and stops of bills. Each create and update is one work over its
// body reader and writer.
#include <expected>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "app/commands/item_bodies.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using Answer = WorkAnswer;

// ---- Bodies ----
//
// A session's stream and bill are read by the live readers of their kind
// (item_bodies.h), the bill's amount under `amount`; a stream names no
// scenario.

std::expected<sandboxes::SandboxStreamInput, CommandError> read_stream(const nlohmann::json& body) {
  return read_new_stream(body, StreamScenario::None);
}

std::expected<sandboxes::SandboxBillInput, CommandError> read_bill(const nlohmann::json& body) {
  return read_new_bill(body, "amount");
}

std::expected<bills::BillPatch, CommandError> read_sandbox_bill_patch(const nlohmann::json& body) {
  return read_bill_patch(body, "amount");
}

// A cut-off ends a stream, a stop ends a bill; the item id is read before
// the month.
template <typename Input>
std::expected<Input, CommandError> read_end(const nlohmann::json& body, std::string_view item_field,
                                            std::string_view month_field) {
  BodyReader fields(body);
  auto item = fields.integer(item_field);
  if (!item) return std::unexpected(fields.missing(item_field));
  auto month = fields.text(month_field);
  if (!month) return std::unexpected(fields.missing(month_field));
  if (fields.finish()) return std::unexpected(*fields.refusal());
  return Input{*item, std::move(*month)};
}

std::expected<sandboxes::SandboxCutoffInput, CommandError> read_cutoff(const nlohmann::json& body) {
  return read_end<sandboxes::SandboxCutoffInput>(body, "income_stream_id", "cutoff_month");
}

std::expected<sandboxes::SandboxBillStopInput, CommandError> read_bill_stop(const nlohmann::json& body) {
  return read_end<sandboxes::SandboxBillStopInput>(body, "bill_id", "stop_month");
}

// ---- The shared works ----
//
// The body is read after the open; its message goes back bare, a writer's
// failure behind the command's name.

template <auto Read, auto Create>
Answer create_item(std::string_view command, sqlite::Connection& conn, std::int64_t session,
                   const nlohmann::json& body) {
  auto in = Read(body);
  if (!in) return std::unexpected(std::move(in.error()));
  return writer_answer(command, Create(conn, session, *in));
}

// A cut-off or a stop: created on the day `today`, whose month it may not
// lie before.
template <auto Read, auto Create>
Answer create_end(std::string_view command, sqlite::Connection& conn, engine::Date today, std::int64_t session,
                  const nlohmann::json& body) {
  auto in = Read(body);
  if (!in) return std::unexpected(std::move(in.error()));
  return writer_answer(command, Create(conn, session, *in, today));
}

template <auto Read, auto Update>
Answer update_item(std::string_view command, sqlite::Connection& conn, engine::Date today, std::int64_t session,
                   std::int64_t item, const nlohmann::json& body) {
  auto in = Read(body);
  if (!in) return std::unexpected(std::move(in.error()));
  return writer_answer(command, Update(conn, session, item, *in, today));
}

}  // namespace

// Every command names its session by `sandboxId`, read first; deletes take
// the item's id as well. The writers check the session and the item; a list
// checks its session once the plan is open.
CommandRows sandbox_item_commands() {
  using namespace sandboxes;
  constexpr auto kWrite = Access::Write;
  constexpr auto kRead = Access::Read;
  constexpr auto kSession = arg::id("sandboxId");
  constexpr auto kListedSession = arg::record_id("sandboxId", db::RowKind::SandboxSession);
  constexpr auto kStream = arg::id("streamId");
  constexpr auto kBill = arg::id("billId");
  return {
      command<create_item<read_stream, create_sandbox_stream>>("create_sandbox_stream", kWrite, kSession, arg::body),
      command<update_item<read_stream_patch, update_sandbox_stream>>("update_sandbox_stream", kWrite, kSession, kStream,
                                                                     arg::body),
      command<delete_sandbox_stream>("delete_sandbox_stream", kWrite, kSession, kStream),
      command<loader::list_sandbox_streams>("list_sandbox_streams", kRead, kListedSession),

      command<create_item<read_bill, create_sandbox_bill>>("create_sandbox_bill", kWrite, kSession, arg::body),
      command<update_item<read_sandbox_bill_patch, update_sandbox_bill>>("update_sandbox_bill", kWrite, kSession, kBill,
                                                                         arg::body),
      command<delete_sandbox_bill>("delete_sandbox_bill", kWrite, kSession, kBill),
      command<loader::list_sandbox_bills>("list_sandbox_bills", kRead, kListedSession),

      command<create_end<read_cutoff, create_sandbox_cutoff>>("create_sandbox_cutoff", kWrite, kSession, arg::body),
      command<delete_sandbox_cutoff>("delete_sandbox_cutoff", kWrite, kSession, kStream),
      command<loader::list_sandbox_cutoffs>("list_sandbox_cutoffs", kRead, kListedSession),

      command<create_end<read_bill_stop, create_sandbox_bill_stop>>("create_sandbox_bill_stop", kWrite, kSession,
                                                                    arg::body),
      command<delete_sandbox_bill_stop>("delete_sandbox_bill_stop", kWrite, kSession, kBill),
      command<loader::list_sandbox_bill_stops>("list_sandbox_bill_stops", kRead, kListedSession),
  };
}

}  // namespace app
