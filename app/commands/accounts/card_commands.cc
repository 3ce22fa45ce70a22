// The card commands: the autopay payment bill, the bill lock, the statement
// window of a pay-in-full card and the payment mode of a card or credit line.
#include <fmt/format.h>

#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using Work = WorkAnswer;

std::unexpected<CommandError> failed(std::string_view command, const db::WriteError& e) {
  return writer_failure(command, e);
}

// The call carries a body, but takes no field in it.
Work ccpif_setup(sqlite::Connection& conn, engine::Date today, std::int64_t id, const nlohmann::json& body) {
  if (BodyReader in(body); !in.body_is_object() || in.finish()) {
    return std::unexpected(*in.refusal());
  }
  auto setup = cards::set_up_autopay_bill(conn, id, today);
  if (!setup) return failed("ccpif_setup", setup.error());
  // The message tells the user what was written, in their words: the
  // payment bill made, the one already there switched on or kept, and the
  // bills made for the card automatically that were removed.
  std::string message = setup->made ? fmt::format("Made the card's payment bill \"{}\"", setup->label)
                        : setup->switched_on
                            ? fmt::format("Switched on the card's payment bill \"{}\"", setup->label)
                            : fmt::format("Kept the card's payment bill \"{}\", which was already there", setup->label);
  if (setup->dropped > 0) {
    message += fmt::format("; removed {} bill{} made for the card automatically", setup->dropped,
                           setup->dropped == 1 ? "" : "s");
  }
  return nlohmann::json{{"bill_ids", {setup->bill_id}}, {"message", message}};
}

Work toggle_bill_lock(sqlite::Connection& conn, std::int64_t bill_id) {
  auto locked = cards::toggle_bill_lock(conn, bill_id);
  if (!locked) return failed("toggle_bill_lock", locked.error());
  return nlohmann::json{{"bill_id", bill_id}, {"is_locked", *locked}};
}

Work set_statement_window(sqlite::Connection& conn, engine::Date today, std::int64_t id, const nlohmann::json& body) {
  constexpr std::string_view kCmd = "set_statement_window";
  BodyReader in(body);
  cards::StatementWindow window;
  window.paid_this_month = in.yes_no("paid_this_month").value_or(false);
  window.m1_amount = in.number("m1_amount");
  window.m2_amount = in.number("m2_amount");
  if (in.finish()) return std::unexpected(*in.refusal());
  auto record = cards::set_statement_window(conn, id, window, today);
  if (!record) return failed(kCmd, record.error());
  return std::move(*record);
}

db::WriteResult<nlohmann::json> get_statement_window(sqlite::Connection& conn, engine::Date today, std::int64_t id) {
  return cards::get_statement_window(conn, id, today);
}

Work cc_set_mode(sqlite::Connection& conn, engine::Date today, std::int64_t id, const nlohmann::json& body) {
  constexpr std::string_view kCmd = "cc_set_mode";
  BodyReader in(body);
  const auto mode = in.text("mode");
  if (!mode) return std::unexpected(in.missing("mode"));
  cards::PaymentMode request;
  request.mode = *mode;
  request.fixed_amount = in.number("fixed_amount");
  request.confirm_wipe_schedule = in.yes_no("confirm_wipe_schedule").value_or(false);
  if (in.finish()) return std::unexpected(*in.refusal());
  auto record = cards::set_payment_mode(conn, id, request, today);
  if (!record) return failed(kCmd, record.error());
  return std::move(*record);
}

}  // namespace

CommandRows card_commands() {
  constexpr auto kWrite = Access::Write;
  constexpr auto kAccount = arg::id("accountId");
  return {
      command<ccpif_setup>("ccpif_setup", kWrite, kAccount, arg::body),
      command<toggle_bill_lock>("toggle_bill_lock", kWrite, arg::id("billId")),
      command<set_statement_window>("set_statement_window", kWrite, kAccount, arg::body),
      command<get_statement_window>("get_statement_window", Access::Read, kAccount),
      command<cc_set_mode>("cc_set_mode", kWrite, kAccount, arg::body),
  };
}

}  // namespace app
