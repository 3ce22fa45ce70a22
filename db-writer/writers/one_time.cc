/*
 * Stores one-time income and one-time expenses through a single set of functions that take the
 * kind as an argument. The kind picks the table, the account column and the row kind used in
 * errors; the names are formatted into the SQL while request values are bound as parameters.
 * Writes check the request first, then do their lookups and the statement in one transaction.
 * Create and update finish by reading the row back with get_item before that transaction ends.
 */
#include "db-writer/writers/one_time.h"

#include <fmt/format.h>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"

namespace one_time {
namespace {

using db::WriteResult;
using loader::ColumnRead;
using nlohmann::json;

// Must name the same table as table_name below, or errors would speak of the wrong item. In all
// three helpers whatever is not Income is treated as an expense, so a third kind would need a
// branch in each.
db::RowKind row_kind(Kind kind) {
  return kind == Kind::Income ? db::RowKind::OneTimeIncome : db::RowKind::OneTimeExpenses;
}

}  // namespace

std::string_view table_name(Kind kind) { return kind == Kind::Income ? "one_time_income" : "one_time_expenses"; }

std::string_view account_column(Kind kind) {
  return kind == Kind::Income ? "deposit_account_id" : "pay_from_account_id";
}

// The table and column names below come from the two fixed kinds above,
// never from a request.

WriteResult<json> get_item(sqlite::Connection& conn, Kind kind, std::int64_t id) {
  // The select and the list below name the same nine columns in the same order; change them
  // together. The account's key in the record follows the kind too.
  const auto sql = fmt::format(
      "SELECT id, label, amount, planned_month, {}, sandbox_session_id, notes, is_milestone, created_at "
      "FROM {} WHERE id = ?1",
      account_column(kind), table_name(kind));
  return db::read_typed_record(conn, sql, id,
                               {{"id", ColumnRead::Int},
                                {"label", ColumnRead::Text},
                                {"amount", ColumnRead::Number},
                                {"planned_month", ColumnRead::Text},
                                {account_column(kind), ColumnRead::OptionalInt},
                                {"sandbox_session_id", ColumnRead::OptionalInt},
                                {"notes", ColumnRead::OptionalText},
                                {"is_milestone", ColumnRead::Int},
                                {"created_at", ColumnRead::Text}},
                               row_kind(kind));
}

// The account is checked before the session, so when both are bad the account's error is the one
// returned.
WriteResult<json> create_item(sqlite::Connection& conn, Kind kind, const NewOneTimeItem& in) {
  if (auto ok = db::check_label(in.label); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_not_negative({in.amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({in.amount}); !ok) return std::unexpected(ok.error());
  auto month = db::parse_month(in.planned_month, "planned_month");
  if (!month) return std::unexpected(month.error());
  // Only the table and column names are filled in here; the seven values are bound when the
  // statement runs.
  const auto sql = fmt::format(
      "INSERT INTO {} (label, amount, planned_month, {}, sandbox_session_id, notes, is_milestone) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      table_name(kind), account_column(kind));
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    if (auto open = db::check_accounts_open(conn, {in.account_id}); !open) return std::unexpected(open.error());
    if (auto found = db::check_references(conn, db::RowKind::SandboxSession, {in.sandbox_session_id}); !found) {
      return std::unexpected(found.error());
    }
    if (auto ins = db::from_sqlite(conn.execute(
            sql, {in.label, in.amount, *month, sqlite::optional_int(in.account_id),
                  sqlite::optional_int(in.sandbox_session_id), sqlite::optional_text(in.notes), in.is_milestone}));
        !ins) {
      return std::unexpected(ins.error());
    }
    // Reads the new row before the transaction ends. No other insert may come first, since the
    // rowid is that of the connection's latest insert.
    return get_item(conn, kind, conn.last_insert_rowid());
  });
}

// Label, amount, month and milestone flag keep their column when absent. The account and the notes
// can also be emptied.
WriteResult<json> update_item(sqlite::Connection& conn, Kind kind, std::int64_t id, const OneTimeItemUpdate& in) {
  if (auto ok = db::check_label(in.label); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_not_negative({in.amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({in.amount}); !ok) return std::unexpected(ok.error());
  std::optional<std::string> month;
  if (in.planned_month) {
    auto parsed = db::parse_month(*in.planned_month, "planned_month");
    if (!parsed) return std::unexpected(parsed.error());
    month = std::move(*parsed);
  }
  const auto exists_sql = fmt::format("SELECT id FROM {} WHERE id = ?1", table_name(kind));
  // {0} is the table and {1} the account column, used twice so that it can keep its own value. For
  // an expense it reads "pay_from_account_id = CASE WHEN ?8 THEN ?4 ELSE pay_from_account_id END".
  // An amount or milestone flag of 0 is not null, so COALESCE writes it.
  const auto update_sql = fmt::format(
      "UPDATE {0} SET label = COALESCE(?1, label), amount = COALESCE(?2, amount), "
      "planned_month = COALESCE(?3, planned_month), {1} = CASE WHEN ?8 THEN ?4 ELSE {1} END, "
      "notes = CASE WHEN ?9 THEN ?5 ELSE notes END, is_milestone = COALESCE(?6, is_milestone) WHERE id = ?7",
      table_name(kind), account_column(kind));
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    // An UPDATE that matches no row succeeds in SQLite, so the id is looked up first, ahead of any
    // complaint about the account.
    if (auto found = db::check_exists(conn, exists_sql, row_kind(kind), id); !found) {
      return std::unexpected(found.error());
    }
    // Concerns the account sent in the patch; the one already stored is not read.
    if (auto open = db::check_accounts_open(conn, {db::given(in.account_id)}); !open) {
      return std::unexpected(open.error());
    }
    if (auto up = db::from_sqlite(conn.execute(
            update_sql,
            {sqlite::optional_text(in.label), sqlite::optional_float(in.amount), sqlite::optional_text(month),
             sqlite::optional_int(db::given(in.account_id)), sqlite::optional_text(db::given(in.notes)),
             sqlite::optional_int(in.is_milestone), id, db::sent(in.account_id), db::sent(in.notes)}));
        !up) {
      return std::unexpected(up.error());
    }
    return get_item(conn, kind, id);
  });
}

// Looks the row up first so that a missing id is an error. The lookup goes by id alone, so an item
// of a sandbox session is deleted like any other.
WriteResult<void> delete_item(sqlite::Connection& conn, Kind kind, std::int64_t id) {
  const auto exists_sql = fmt::format("SELECT id FROM {} WHERE id = ?1", table_name(kind));
  const auto delete_sql = fmt::format("DELETE FROM {} WHERE id = ?1", table_name(kind));
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    if (auto found = db::check_exists(conn, exists_sql, row_kind(kind), id); !found) return found;
    return db::from_sqlite(conn.execute(delete_sql, {id}));
  });
}

}  // namespace one_time
