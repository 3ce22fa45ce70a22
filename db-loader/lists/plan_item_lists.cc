// The statements of the read-only lists of scenarios, switches, one-time
// items and milestones, and of the settings read. The four lists that take
// a sandbox answer the live rows alone without one, and the live rows
// together with that session's rows with one.
#include "db-loader/db_loader.h"
#include "db-loader/read_util.h"
#include "db-loader/readers.h"

namespace loader {

// The settings row with `default_account_in_use`: the account the forecast
// charges a bill that names no payer (`engine::resolve_default_account`),
// null when no account can be.
LoadResult<nlohmann::json> get_settings_row(sqlite::Connection& conn) {
  LOADER_TRY(rows, query_rows_json(conn, "SELECT * FROM user_settings ORDER BY id LIMIT 1", {}));
  if (rows.empty()) return std::unexpected(LoaderError::sqlite(sqlite::no_rows_error()));
  // The account the forecast charges every bill that names no payer: the
  // stored choice, or the forecast's own fallback when none is stored or it
  // names no open account. The page shows this one, and works out none.
  engine::Plan plan;
  LOADER_TRY(accounts, read_accounts(conn));
  plan.accounts = std::move(accounts);
  LOADER_TRY(stored, read_default_account_id(conn));
  plan.default_account_id = stored;
  const std::optional<engine::Id> in_use = engine::resolve_default_account(plan);
  nlohmann::json row = std::move(rows[0]);
  row["default_account_in_use"] = in_use ? nlohmann::json(*in_use) : nlohmann::json(nullptr);
  return row;
}

LoadResult<nlohmann::json> list_scenarios(sqlite::Connection& conn) {
  return query_rows_json(conn, "SELECT * FROM scenarios ORDER BY name", {});
}

LoadResult<nlohmann::json> list_switches(sqlite::Connection& conn, std::optional<std::int64_t> sandbox) {
  if (sandbox) {
    return query_rows_json(conn,
                           "SELECT * FROM scenario_switches WHERE sandbox_session_id IS NULL OR "
                           "sandbox_session_id = ?1 ORDER BY switch_month",
                           {*sandbox});
  }
  return query_rows_json(conn, "SELECT * FROM scenario_switches WHERE sandbox_session_id IS NULL ORDER BY switch_month",
                         {});
}

LoadResult<nlohmann::json> list_one_time_income(sqlite::Connection& conn, std::optional<std::int64_t> sandbox) {
  if (sandbox) {
    return query_rows_json(conn,
                           "SELECT * FROM one_time_income WHERE sandbox_session_id IS NULL OR "
                           "sandbox_session_id = ?1 ORDER BY planned_month",
                           {*sandbox});
  }
  return query_rows_json(conn, "SELECT * FROM one_time_income WHERE sandbox_session_id IS NULL ORDER BY planned_month",
                         {});
}

LoadResult<nlohmann::json> list_one_time_expenses(sqlite::Connection& conn, std::optional<std::int64_t> sandbox) {
  if (sandbox) {
    return query_rows_json(conn,
                           "SELECT * FROM one_time_expenses WHERE sandbox_session_id IS NULL OR "
                           "sandbox_session_id = ?1 ORDER BY planned_month",
                           {*sandbox});
  }
  return query_rows_json(conn,
                         "SELECT * FROM one_time_expenses WHERE sandbox_session_id IS NULL ORDER BY planned_month", {});
}

LoadResult<nlohmann::json> list_milestones(sqlite::Connection& conn) {
  return query_rows_json(conn, "SELECT * FROM milestones ORDER BY planned_month, label", {});
}

}  // namespace loader
