// One-time income (money that arrives once, into an account) and one-time
// expenses (money paid once, from an account). The two kinds share every
// operation and differ only in their table, their account column and the
// kind word of the not-found text.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db-writer/clearable.h"
#include "db-writer/write_error.h"
#include "sqlite/sqlite.h"

namespace one_time {

enum class Kind { Income, Expense };

// "one_time_income" / "one_time_expenses": the table, also the kind word of
// "{} {} not found".
std::string_view table_name(Kind kind);
// "deposit_account_id" / "pay_from_account_id".
std::string_view account_column(Kind kind);

struct NewOneTimeItem {
  std::string label;
  double amount = 0;
  std::string planned_month;               // any text parse_month accepts
  std::optional<std::int64_t> account_id;  // the kind's account column
  std::optional<std::int64_t> sandbox_session_id;
  std::optional<std::string> notes;
  std::int64_t is_milestone = 0;
};
using NewOneTimeIncome = NewOneTimeItem;
using NewOneTimeExpense = NewOneTimeItem;

// Absent fields keep their column; nothing can be cleared to null, and an
// item never moves into or out of a sandbox session.
struct OneTimeItemUpdate {
  std::optional<std::string> label;
  std::optional<double> amount;
  std::optional<std::string> planned_month;
  db::Clearable<std::int64_t> account_id;
  db::Clearable<std::string> notes;
  std::optional<std::int64_t> is_milestone;
};
using OneTimeIncomeUpdate = OneTimeItemUpdate;
using OneTimeExpenseUpdate = OneTimeItemUpdate;

// The nine-key record {id, label, amount, planned_month, <account column>,
// sandbox_session_id, notes, is_milestone, created_at}; `amount` is a JSON
// float, null when not finite. Any failure of the read is the kind's
// not-found text. No transaction of its own.
db::WriteResult<nlohmann::json> get_item(sqlite::Connection& conn, Kind kind, std::int64_t id);
db::WriteResult<nlohmann::json> create_item(sqlite::Connection& conn, Kind kind, const NewOneTimeItem& in);
db::WriteResult<nlohmann::json> update_item(sqlite::Connection& conn, Kind kind, std::int64_t id,
                                            const OneTimeItemUpdate& in);
// Deletes the row only; its completion marks stay. Runs on any write
// connection (the delete preview's in-memory copy included).
db::WriteResult<void> delete_item(sqlite::Connection& conn, Kind kind, std::int64_t id);

inline db::WriteResult<nlohmann::json> get_one_time_income(sqlite::Connection& conn, std::int64_t id) {
  return get_item(conn, Kind::Income, id);
}
inline db::WriteResult<nlohmann::json> get_one_time_expense(sqlite::Connection& conn, std::int64_t id) {
  return get_item(conn, Kind::Expense, id);
}
inline db::WriteResult<nlohmann::json> create_one_time_income(sqlite::Connection& conn, const NewOneTimeIncome& in) {
  return create_item(conn, Kind::Income, in);
}
inline db::WriteResult<nlohmann::json> create_one_time_expense(sqlite::Connection& conn, const NewOneTimeExpense& in) {
  return create_item(conn, Kind::Expense, in);
}
inline db::WriteResult<nlohmann::json> update_one_time_income(sqlite::Connection& conn, std::int64_t id,
                                                              const OneTimeIncomeUpdate& in) {
  return update_item(conn, Kind::Income, id, in);
}
inline db::WriteResult<nlohmann::json> update_one_time_expense(sqlite::Connection& conn, std::int64_t id,
                                                               const OneTimeExpenseUpdate& in) {
  return update_item(conn, Kind::Expense, id, in);
}
inline db::WriteResult<void> delete_one_time_income(sqlite::Connection& conn, std::int64_t id) {
  return delete_item(conn, Kind::Income, id);
}
inline db::WriteResult<void> delete_one_time_expense(sqlite::Connection& conn, std::int64_t id) {
  return delete_item(conn, Kind::Expense, id);
}

}  // namespace one_time
