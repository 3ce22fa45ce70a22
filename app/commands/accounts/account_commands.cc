// The account commands: create, change, re-balance, delete, close, reopen and
// list accounts. A card or credit line brings its payment bill along.
#include <fmt/format.h>

#include <optional>
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "app/startup/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using Work = WorkAnswer;

// "YYYY-MM" of the month of `today`.
std::string month_key(engine::Date today) {
  return fmt::format("{:04}-{:02}", static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
}

// A writer's refusal as a plain error (whatever the writer asks), with what
// it is about.
std::unexpected<CommandError> failed(std::string_view command, const db::WriteError& e) {
  return std::unexpected(plain_error_of(e, command_failure(command, e.text())));
}

// A create's field that a change may clear, read as a create reads it: a
// value of another kind is refused, and null, like a missing key, leaves the
// column to its default (NULL).
template <typename T>
db::Clearable<T> on_create(std::optional<T> value) {
  if (!value) return std::nullopt;
  return db::Clearable<T>(std::in_place, std::move(*value));
}

// The sixteen body fields both account writes read, in their order. A change
// reads the account's optional fields three-state: a missing key keeps the
// column, null clears it; it refuses null for the others.
accounts::AccountFields read_fields(BodyReader& in, bool change) {
  accounts::AccountFields f;
  f.name = in.text("name");
  f.type = in.text("type");
  f.current_balance = in.number("current_balance");
  f.credit_limit = change ? in.number_clearable("credit_limit") : on_create(in.number("credit_limit"));
  f.interest_rate = change ? in.number_clearable("interest_rate") : on_create(in.number("interest_rate"));
  f.cc_monthly_payment =
      change ? in.number_clearable("cc_monthly_payment") : on_create(in.number("cc_monthly_payment"));
  f.is_active = in.flag("is_active");
  f.sort_order = in.integer("sort_order");
  f.notes = change ? in.note_clearable("notes") : on_create(in.note("notes"));
  f.cc_closing_day = change ? in.integer_clearable("cc_closing_day") : on_create(in.integer("cc_closing_day"));
  f.cc_payment_day = change ? in.integer_clearable("cc_payment_day") : on_create(in.integer("cc_payment_day"));
  // A new account's paying account is a whole number or none: "1" would be
  // stored as none without a word.
  f.cc_payment_account_id =
      change ? in.integer_clearable("cc_payment_account_id") : on_create(in.integer("cc_payment_account_id"));
  f.cc_is_autopay = in.flag("cc_is_autopay");
  f.cc_payment_type = in.text("cc_payment_type");
  f.cc_fixed_amount = change ? in.number_clearable("cc_fixed_amount") : on_create(in.number("cc_fixed_amount"));
  f.loc_payment_type = change ? in.text_clearable("loc_payment_type") : on_create(in.text("loc_payment_type"));
  return f;
}

// A name of blanks alone would show the account as nothing at all in every
// list and sentence.
bool blank(const std::string& name) { return db::trim_white_space(name).empty(); }

Work create_account(sqlite::Connection& conn, engine::Date today, const nlohmann::json& body) {
  BodyReader in(body);
  const accounts::AccountFields f = read_fields(in, false);
  if (in.finish()) return std::unexpected(*in.refusal());
  if (!f.name || blank(*f.name)) return std::unexpected(required_refusal("name"));
  auto record = accounts::create_account(conn, f, today);
  if (!record) return failed("create_account", record.error());
  return std::move(*record);
}

Work update_account(sqlite::Connection& conn, engine::Date today, std::int64_t id, const nlohmann::json& body) {
  BodyReader in(body, Reading::Change);
  const accounts::AccountFields f = read_fields(in, true);
  if (in.finish()) return std::unexpected(*in.refusal());
  if (f.name && blank(*f.name)) return std::unexpected(required_refusal("name"));
  auto record = accounts::update_account(conn, id, f, today);
  if (!record) return failed("update_account", record.error());
  return std::move(*record);
}

Work update_balance(sqlite::Connection& conn, engine::Date today, std::int64_t id, const nlohmann::json& body) {
  BodyReader in(body, Reading::Change);
  const auto posted = in.number("posted_balance");
  const auto pending = in.number("pending_amount");
  const auto current = in.number("current_balance");
  if (in.finish()) return std::unexpected(*in.refusal());
  // A body without a balance says nothing about the account; taking it as 0
  // would wipe the balance and log a 0 the user never typed. A pending
  // amount alone is a part of a balance that needs the posted one.
  if (!posted && !current && pending) {
    return std::unexpected(CommandError("posted_balance required: the pending amount is added to the posted balance",
                                        db::RefusalFields{"pending_needs_posted", "posted_balance"}));
  }
  if (!posted && !current) return std::unexpected(required_refusal("current_balance"));
  auto record = accounts::update_balance(conn, id, {posted, pending, current}, today);
  if (!record) return failed("update_balance", record.error());
  return std::move(*record);
}

Work delete_account(sqlite::Connection& conn, engine::Date today, std::int64_t id) {
  constexpr std::string_view kCmd = "delete_account";
  if (auto ok = close_account::check_can_delete(conn, id, month_key(today)); !ok) return failed(kCmd, ok.error());
  if (auto gone = close_account::delete_account(conn, id); !gone) return failed(kCmd, gone.error());
  return nlohmann::json(nullptr);
}

db::WriteResult<nlohmann::json> close_account_check(sqlite::Connection& conn, engine::Date today, std::int64_t id) {
  return close_account::account_usage(conn, id, month_key(today));
}

db::WriteResult<void> reopen_account(sqlite::Connection& conn, engine::Date today, std::int64_t id) {
  return close_account::reopen(conn, id, today);
}

db::WriteResult<nlohmann::json> close_account_cmd(sqlite::Connection& conn, engine::Date today, std::int64_t id) {
  return close_account::close(conn, id, month_key(today));
}

}  // namespace

// The lists and the close check read; every other command opens the file for
// writing.
CommandRows account_commands() {
  constexpr auto kWrite = Access::Write;
  constexpr auto kAccount = arg::id("accountId");
  return {
      command<create_account>("create_account", kWrite, arg::body),
      command<update_account>("update_account", kWrite, kAccount, arg::body),
      command<update_balance>("update_balance", kWrite, kAccount, arg::body),
      command<delete_account>("delete_account", kWrite, kAccount),
      command<close_account_cmd>("close_account", kWrite, kAccount),
      command<reopen_account>("reopen_account", kWrite, kAccount),
      command<close_account_check>("close_account_check", Access::Read, kAccount),
      command<close_account::list_closed_accounts>("list_closed_accounts", Access::Read),
      command<loader::list_open_accounts>("list_accounts", Access::Read),
  };
}

}  // namespace app
