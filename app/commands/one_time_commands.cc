// One-time income and one-time expenses: the two kinds share every work and
// differ only in the writer's kind, the account field read and the commands'
// names.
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

// Reads the body and hands the new item to the writer. The three required fields are checked in
// turn, so a body with several faults reports the first: `{"label": "x"}` answers "amount
// required", not the month. `missing` separates an absent value ("label required") from one of the
// wrong type ("label must be text").
template <one_time::Kind K>
Work create_item(std::string_view command, sqlite::Connection& conn, const json& body) {
  BodyReader in(body);
  auto label = in.text("label");
  if (!label) return std::unexpected(in.missing("label"));
  auto amount = in.number("amount");
  if (!amount) return std::unexpected(in.missing("amount"));
  auto month = in.text("planned_month");
  if (!month) return std::unexpected(in.missing("planned_month"));
  // Only the kind's own account field is read; the other kind's is refused.
  one_time::NewOneTimeItem item{.label = std::move(*label),
                                .amount = *amount,
                                .planned_month = std::move(*month),
                                .account_id = in.integer(one_time::account_column(K)),
                                .sandbox_session_id = in.integer("sandbox_session_id"),
                                .notes = in.note("notes"),
                                .is_milestone = in.flag("is_milestone").value_or(0)};
  // An optional field of the wrong type reads as empty, so a bad account looks like no account
  // until this check. It has to follow the last read, because a key that no read asked for is
  // refused here as unknown.
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer(command, one_time::create_item(conn, K, item));
}

// In a change, an absent key leaves its field empty and the writer keeps the stored value. Label,
// amount and month cannot be cleared, so a null there is refused; the account and the notes go
// through the clearable readers instead.
template <one_time::Kind K>
Work update_item(std::string_view command, sqlite::Connection& conn, std::int64_t id, const json& body) {
  // An item never moves into or out of a sandbox session, so
  // `sandbox_session_id` is not read (and so refused).
  BodyReader in(body, Reading::Change);
  one_time::OneTimeItemUpdate change{.label = in.text("label"),
                                     .amount = in.number("amount"),
                                     .planned_month = in.text("planned_month"),
                                     .account_id = in.integer_clearable(one_time::account_column(K)),
                                     .notes = in.note_clearable("notes"),
                                     .is_milestone = in.flag("is_milestone")};
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer(command, one_time::update_item(conn, K, id, change));
}

// Returns the writer's bare result without `writer_answer`, since this handler is not given the
// command's name. The row wrapper adds the name to a refusal and answers null on success.
template <one_time::Kind K>
db::WriteResult<void> delete_item(sqlite::Connection& conn, std::int64_t id) {
  return one_time::delete_item(conn, K, id);
}

}  // namespace

CommandRows one_time_commands() {
  using one_time::Kind;
  constexpr auto kWrite = Access::Write;
  constexpr auto kRead = Access::Read;
  // The argument list of a row must match its handler's parameters after the connection, in order:
  // update takes the id, then the body. The reads need `kRead`, which refuses an older plan file
  // instead of upgrading it. Without a `sandboxId`, or with null, they list the live rows.
  return {
      command<create_item<Kind::Income>>("create_one_time_income", kWrite, arg::body),
      command<update_item<Kind::Income>>("update_one_time_income", kWrite, arg::id("itemId"), arg::body),
      command<delete_item<Kind::Income>>("delete_one_time_income", kWrite, arg::id("itemId")),
      command<create_item<Kind::Expense>>("create_one_time_expense", kWrite, arg::body),
      command<update_item<Kind::Expense>>("update_one_time_expense", kWrite, arg::id("itemId"), arg::body),
      command<delete_item<Kind::Expense>>("delete_one_time_expense", kWrite, arg::id("itemId")),
      command<loader::list_one_time_income>("list_one_time_income", kRead,
                                            arg::optional_record_id("sandboxId", db::RowKind::SandboxSession)),
      command<loader::list_one_time_expenses>("list_one_time_expenses", kRead,
                                              arg::optional_record_id("sandboxId", db::RowKind::SandboxSession)),
  };
}

}  // namespace app
