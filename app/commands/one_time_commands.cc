// One-time income and one-time expenses: the two kinds share every handler
// and differ only in the writer's kind, the account field read and the
// commands' names.
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/handler_shapes.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using nlohmann::json;
using Work = std::expected<json, std::string>;

struct KindCommands {
  one_time::Kind kind;
  std::string_view create, update, remove;
};

constexpr KindCommands kIncome{one_time::Kind::Income, "create_one_time_income", "update_one_time_income",
                               "delete_one_time_income"};
constexpr KindCommands kExpense{one_time::Kind::Expense, "create_one_time_expense", "update_one_time_expense",
                                "delete_one_time_expense"};

template <const KindCommands& K>
Work create_item(sqlite::Connection& conn, const json& body) {
  auto label = body_text(body, "label");
  if (!label) return std::unexpected(std::string("label required"));
  auto amount = body_number(body, "amount");
  if (!amount) return std::unexpected(std::string("amount required"));
  auto month = body_text(body, "planned_month");
  if (!month) return std::unexpected(std::string("planned_month required"));
  // Only the kind's own account field is read; the other kind's is ignored.
  one_time::NewOneTimeItem in{.label = std::move(*label),
                              .amount = *amount,
                              .planned_month = std::move(*month),
                              .account_id = body_integer(body, one_time::account_column(K.kind)),
                              .sandbox_session_id = body_integer(body, "sandbox_session_id"),
                              .notes = body_text(body, "notes"),
                              .is_milestone = body_integer(body, "is_milestone").value_or(0)};
  return writer_answer(K.create, one_time::create_item(conn, K.kind, in));
}

template <const KindCommands& K>
Work update_item(sqlite::Connection& conn, std::int64_t id, const json& body) {
  // An item never moves into or out of a sandbox session, so
  // `sandbox_session_id` is not read.
  one_time::OneTimeItemUpdate in{.label = body_text(body, "label"),
                                 .amount = body_number(body, "amount"),
                                 .planned_month = body_text(body, "planned_month"),
                                 .account_id = body_integer(body, one_time::account_column(K.kind)),
                                 .notes = body_text(body, "notes"),
                                 .is_milestone = body_integer(body, "is_milestone")};
  return writer_answer(K.update, one_time::update_item(conn, K.kind, id, in));
}

template <const KindCommands& K>
db::WriteResult<void> delete_item(sqlite::Connection& conn, std::int64_t id) {
  return one_time::delete_item(conn, K.kind, id);
}

template <const KindCommands& K>
void add_kind(CommandTable& table) {
  table.emplace(K.create, body_command<create_item<K>>(K.create));
  table.emplace(K.update, id_body_command<update_item<K>>(K.update, "itemId"));
  table.emplace(K.remove, delete_command<delete_item<K>>(K.remove, "itemId"));
}

}  // namespace

void add_one_time_commands(CommandTable& table) {
  add_kind<kIncome>(table);
  add_kind<kExpense>(table);
  table.emplace("list_one_time_income", sandbox_list_command<loader::list_one_time_income>("list_one_time_income"));
  table.emplace("list_one_time_expenses",
                sandbox_list_command<loader::list_one_time_expenses>("list_one_time_expenses"));
}

}  // namespace app
