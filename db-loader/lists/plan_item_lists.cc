// The statements of the read-only lists of scenarios, switches, one-time
// items and milestones, and of the settings read. The four lists that take
// a sandbox answer the live rows alone without one, and the live rows
// together with that session's rows with one.
#include "db-loader/db_loader.h"
#include "db-loader/read_util.h"

namespace loader {

LoadResult<nlohmann::json> get_settings_row(sqlite::Connection& conn) {
  LOADER_TRY(rows, query_rows_json(conn, "SELECT * FROM user_settings ORDER BY id LIMIT 1", {}));
  if (rows.empty()) return std::unexpected(LoaderError::sqlite(sqlite::no_rows_error()));
  return std::move(rows[0]);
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
