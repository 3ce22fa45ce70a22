/*
 * Shared ways to delete, check and read single rows, with one wording for a row that is missing.
 * The readers come in two families: those built on read_one answer every failure as "not found"
 * for a named record, while those built on first_record keep database errors apart from an empty
 * result. Both prepare, bind and step through first_row, then hand the statement to a
 * loader::read_row call that makes the JSON.
 */
#include "db-writer/write_frame.h"

#include <fmt/format.h>

namespace db {

// The text goes into both the message and the `kind` field of a refusal, so changing a spelling
// changes what the front end receives.
std::string_view row_kind_text(RowKind kind) {
  switch (kind) {
    case RowKind::Bill: return "bill";
    case RowKind::BillScheduleEntry: return "bill schedule entry";
    case RowKind::Account: return "account";
    case RowKind::IncomeStream: return "income_stream";
    case RowKind::IncomeAdjustment: return "income_adjustment";
    case RowKind::OneTimeIncome: return "one_time_income";
    case RowKind::OneTimeExpenses: return "one_time_expenses";
    case RowKind::Transfer: return "transfer";
    case RowKind::Scenario: return "scenario";
    case RowKind::ScenarioSwitch: return "scenario_switch";
    case RowKind::SandboxSession: return "sandbox_session";
    case RowKind::Chart: return "chart";
    case RowKind::ChartSeries: return "chart_series";
    case RowKind::Milestone: return "milestone";
    case RowKind::SpendingEntry: return "spending_entry";
    case RowKind::TransferChange: return "transfer_change";
  }
  // Reached for a value outside the enumerators. With no default case above, a compiler can warn
  // when a new kind is left out.
  return "row";
}

// For a bill with id 3 the message is "bill 3 not found", with rule "not_found", kind "bill" and
// figures {"id": 3}. The field stays empty, as the refusal is about a record, not an input field.
WriteError not_found(RowKind kind, std::int64_t id) {
  return WriteError::invalid(fmt::format("{} {} not found", row_kind_text(kind), id),
                             {"not_found", "", std::string(row_kind_text(kind)), {{"id", id}}});
}

namespace {

// Prepares, binds and steps once; true when a row is ready.
sqlite::Result<bool> first_row(sqlite::Statement& stmt, const std::vector<sqlite::Value>& params) {
  if (auto b = stmt.bind_all(params); !b) return std::unexpected(b.error());
  return stmt.step();
}

}  // namespace

// `id` serves the message alone; what is deleted depends on `sql` and `params`, so the caller must
// keep the two in agreement.
WriteResult<void> delete_named_row(sqlite::Connection& conn, std::string_view sql,
                                   const std::vector<sqlite::Value>& params, RowKind kind, std::int64_t id) {
  if (auto deleted = conn.execute(sql, params); !deleted) return std::unexpected(WriteError::sqlite(deleted.error()));
  // SQLite keeps this count for the latest completed change, so it must be read before another
  // statement runs on the connection. Deleting nothing is no error to SQLite; the zero is what
  // shows that the row was missing.
  if (conn.changes() == 0) return std::unexpected(not_found(kind, id));
  return {};
}

// `sql` takes the id as its one parameter, and a single returned row is enough, whatever it holds.
// A failure to prepare, bind or step is answered as not found too.
WriteResult<void> check_exists(sqlite::Connection& conn, std::string_view sql, RowKind kind, std::int64_t id) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(not_found(kind, id));
  auto row = first_row(*stmt, {id});
  if (!row || !*row) return std::unexpected(not_found(kind, id));
  return {};
}

namespace {

// The one row of `sql` read by `read`; any failure is the kind's not-found
// message.
template <typename Read>
WriteResult<nlohmann::json> read_one(sqlite::Connection& conn, std::string_view sql,
                                     const std::vector<sqlite::Value>& params, RowKind kind, std::int64_t id,
                                     Read read) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(not_found(kind, id));
  auto row = first_row(*stmt, params);
  if (!row || !*row) return std::unexpected(not_found(kind, id));
  // The statement stands on its row here, and the record is built before the statement goes out of
  // scope.
  sqlite::Result<nlohmann::json> record = read(*stmt);
  if (!record) return std::unexpected(not_found(kind, id));
  return std::move(*record);
}

}  // namespace

// Takes the column types from the row itself, without a column list. `id` is not bound; it names
// the record in the message.
WriteResult<nlohmann::json> read_row_record(sqlite::Connection& conn, std::string_view sql,
                                            const std::vector<sqlite::Value>& params, RowKind kind, std::int64_t id) {
  return read_one(conn, sql, params, kind, id,
                  [](const sqlite::Statement& row) -> sqlite::Result<nlohmann::json> { return loader::read_row(row); });
}

// Here the id is both the query's one parameter and the number in the message.
WriteResult<nlohmann::json> read_typed_record(sqlite::Connection& conn, std::string_view sql, std::int64_t id,
                                              std::span<const loader::RowColumn> columns, RowKind kind) {
  return read_one(conn, sql, {id}, kind, id,
                  [&](const sqlite::Statement& row) { return loader::read_row(row, columns); });
}

namespace {

// An empty optional means the query ran and found no row; failures in preparing, stepping or
// reading come back as database errors. Rows after the first are not read.
template <typename Read>
WriteResult<std::optional<nlohmann::json>> first_record(sqlite::Connection& conn, std::string_view sql,
                                                        const std::vector<sqlite::Value>& params, Read read) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  auto row = first_row(*stmt, params);
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  if (!*row) return std::optional<nlohmann::json>{};
  sqlite::Result<nlohmann::json> record = read(*stmt);
  if (!record) return std::unexpected(WriteError::sqlite(record.error()));
  return std::optional<nlohmann::json>{std::move(*record)};
}

}  // namespace

WriteResult<std::optional<nlohmann::json>> read_first_row(sqlite::Connection& conn, std::string_view sql,
                                                          const std::vector<sqlite::Value>& params) {
  return first_record(conn, sql, params, [](const sqlite::Statement& row) -> sqlite::Result<nlohmann::json> {
    return loader::read_row(row);
  });
}

WriteResult<std::optional<nlohmann::json>> read_first_row(sqlite::Connection& conn, std::string_view sql,
                                                          const std::vector<sqlite::Value>& params,
                                                          std::span<const loader::RowColumn> columns) {
  return first_record(conn, sql, params, [&](const sqlite::Statement& row) { return loader::read_row(row, columns); });
}

namespace {

// For queries that must find a row: an empty result becomes the database layer's no-rows error,
// not a "not found" refusal, since no kind or id is known here. The double dereference below opens
// the result, then the optional.
WriteResult<nlohmann::json> present(WriteResult<std::optional<nlohmann::json>> row) {
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(WriteError::sqlite(sqlite::no_rows_error()));
  return std::move(**row);
}

}  // namespace

WriteResult<nlohmann::json> read_present_row(sqlite::Connection& conn, std::string_view sql,
                                             const std::vector<sqlite::Value>& params) {
  return present(read_first_row(conn, sql, params));
}

WriteResult<nlohmann::json> read_present_row(sqlite::Connection& conn, std::string_view sql,
                                             const std::vector<sqlite::Value>& params,
                                             std::span<const loader::RowColumn> columns) {
  return present(read_first_row(conn, sql, params, columns));
}

// Columns "id" and "label" of table "bills" give "SELECT id, label FROM bills WHERE id = ?1". The
// list is built from `columns`, so the query and the typed read agree in order.
WriteResult<nlohmann::json> read_record_by_id(sqlite::Connection& conn, std::string_view table, std::int64_t id,
                                              std::span<const loader::RowColumn> columns, RowKind kind) {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    // SQL cannot bind identifiers, so keys and table name go in as plain text and must be fixed
    // names of the schema. An empty `columns` gives a query that does not prepare, which is
    // answered as not found.
    sql += columns[i].key;
  }
  return read_typed_record(conn, fmt::format("{} FROM {} WHERE id = ?1", sql, table), id, columns, kind);
}

}  // namespace db
