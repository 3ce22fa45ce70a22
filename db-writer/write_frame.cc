#include "db-writer/write_frame.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cmath>

namespace db {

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
    case RowKind::Milestone: return "milestone";
  }
  return "row";
}

WriteError not_found(RowKind kind, std::int64_t id) {
  return WriteError::invalid(fmt::format("{} {} not found", row_kind_text(kind), id));
}

namespace {

// Prepares, binds and steps once; true when a row is ready.
sqlite::Result<bool> first_row(sqlite::Statement& stmt, const std::vector<sqlite::Value>& params) {
  if (auto b = stmt.bind_all(params); !b) return std::unexpected(b.error());
  return stmt.step();
}

}  // namespace

WriteResult<void> check_exists(sqlite::Connection& conn, std::string_view sql, RowKind kind, std::int64_t id) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(not_found(kind, id));
  auto row = first_row(*stmt, {id});
  if (!row || !*row) return std::unexpected(not_found(kind, id));
  return {};
}

nlohmann::json row_record(const sqlite::Statement& row) {
  nlohmann::json out = nlohmann::json::object();
  for (int i = 0; i < row.column_count(); ++i) {
    nlohmann::json& v = out[row.column_name(i)];
    switch (row.column_type(i)) {
      case SQLITE_INTEGER: v = row.get_int(i).value_or(0); break;
      case SQLITE_FLOAT: {
        double d = row.get_float(i).value_or(NAN);
        v = std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
        break;
      }
      case SQLITE_TEXT: v = row.get_text(i).value_or(std::string{}); break;
      default: v = nullptr; break;
    }
  }
  return out;
}

WriteResult<nlohmann::json> read_row_record(sqlite::Connection& conn, std::string_view sql,
                                            const std::vector<sqlite::Value>& params, RowKind kind, std::int64_t id) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(not_found(kind, id));
  auto row = first_row(*stmt, params);
  if (!row || !*row) return std::unexpected(not_found(kind, id));
  return row_record(*stmt);
}

}  // namespace db
