// The card commands: the autopay payment bill, the bill lock, the statement
// window of a pay-in-full card and the payment mode of a card or credit line.
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "app/body_fields.h"
#include "app/command_error.h"
#include "app/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using Work = std::expected<nlohmann::json, std::string>;

// Turns a writer's error into the text a command answers with, carrying the command's name. It
// returns std::unexpected, so any Work function below can return it directly.
std::unexpected<std::string> failed(std::string_view command, const db::WriteError& e) {
  return std::unexpected(command_failure(command, e.text()));
}

// The writer hands back one bill id, which goes out as a list of one: bill 7 gives "bill_ids":
// [7].
Work ccpif_setup(sqlite::Connection& conn, std::int64_t id) {
  auto bill = cards::set_up_autopay_bill(conn, id);
  if (!bill) return failed("ccpif_setup", bill.error());
  // The message stays the same whether the bill was found or made: callers
  // match it.
  return nlohmann::json{{"bill_ids", {*bill}}, {"message", "Created 1 CCPIF payment bill(s)"}};
}

Work toggle_bill_lock(sqlite::Connection& conn, std::int64_t bill_id) {
  auto locked = cards::toggle_bill_lock(conn, bill_id);
  if (!locked) return failed("toggle_bill_lock", locked.error());
  return nlohmann::json{{"bill_id", bill_id}, {"is_locked", *locked}};
}

// A body without paid_this_month is passed on as false, not as "leave unchanged", so a caller that
// means true has to send it with each call.
Work set_statement_window(sqlite::Connection& conn, std::int64_t id, const nlohmann::json& body) {
  cards::StatementWindow window;
  window.paid_this_month = body_flag(body, "paid_this_month").value_or(false);
  window.m1_amount = body_number(body, "m1_amount");
  window.m2_amount = body_number(body, "m2_amount");
  auto answer = cards::set_statement_window(conn, id, window);
  if (!answer) return failed("set_statement_window", answer.error());
  return std::move(*answer);
}

Work get_statement_window(sqlite::Connection& conn, std::int64_t id) {
  auto answer = cards::get_statement_window(conn, id);
  if (!answer) return failed("get_statement_window", answer.error());
  return std::move(*answer);
}

// The mode is checked here, before the writer is called, so a body without it touches no data. A
// missing confirm_wipe_schedule goes on as false: consent to the wipe has to be sent explicitly.
Work cc_set_mode(sqlite::Connection& conn, std::int64_t id, const nlohmann::json& body) {
  constexpr std::string_view kCmd = "cc_set_mode";
  const auto mode = body_text(body, "mode");
  if (!mode) return std::unexpected(command_failure(kCmd, "mode is required"));
  cards::PaymentMode request;
  request.mode = *mode;
  request.fixed_amount = body_number(body, "fixed_amount");
  request.confirm_wipe_schedule = body_flag(body, "confirm_wipe_schedule").value_or(false);
  auto record = cards::set_payment_mode(conn, id, request);
  if (!record) return failed(kCmd, record.error());
  return std::move(*record);
}

// Builds the handler for a command that takes an id and a body. The id is decoded first, then the
// body; the first that fails is answered through respond and the work never starts. The handler
// keeps string_views, so command and id_key must outlive it, as the string literals passed below
// do.
template <typename Fn>
Handler with_body(std::string_view command, std::string_view id_key, Fn fn) {
  return [command, id_key, fn](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg(command, id_key, args);
    if (!id) return reject_args(respond, id.error());
    auto body = decode_json_arg(command, "body", args);
    if (!body) return reject_args(respond, body.error());
    // The work borrows id, body and fn by reference, so it is valid only until this handler
    // returns.
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return fn(conn, *id, *body); });
  };
}

}  // namespace

void add_card_commands(CommandTable& table) {
  // The work ignores the body, but with_body still decodes it first, so a body that fails to
  // decode stops the command.
  table.emplace("ccpif_setup", with_body("ccpif_setup", "accountId",
                                         [](sqlite::Connection& conn, std::int64_t id, const nlohmann::json&) {
                                           return ccpif_setup(conn, id);
                                         }));
  table.emplace("toggle_bill_lock", [](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg("toggle_bill_lock", "billId", args);
    if (!id) return reject_args(respond, id.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return toggle_bill_lock(conn, *id); });
  });
  table.emplace("set_statement_window", with_body("set_statement_window", "accountId", set_statement_window));
  // This one goes through run_reading_command, unlike the other commands here, because its work
  // only fetches the window.
  table.emplace("get_statement_window", [](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg("get_statement_window", "accountId", args);
    if (!id) return reject_args(respond, id.error());
    run_reading_command(host, respond, [&](sqlite::Connection& conn) { return get_statement_window(conn, *id); });
  });
  table.emplace("cc_set_mode", with_body("cc_set_mode", "accountId", cc_set_mode));
}

}  // namespace app
