// The Income view's lists: live streams, a scenario's live streams, and a
// stream's set and percent changes of the live plan and of every sandbox.
#include "db-loader/db_loader.h"

namespace loader {

LoadResult<nlohmann::json> list_income_streams(sqlite::Connection& conn) {
  return query_rows_json(conn, "SELECT * FROM income_streams WHERE sandbox_session_id IS NULL ORDER BY label", {});
}

LoadResult<nlohmann::json> list_scenario_income_streams(sqlite::Connection& conn, std::int64_t scenario_id) {
  return query_rows_json(
      conn, "SELECT * FROM income_streams WHERE scenario_id = ?1 AND sandbox_session_id IS NULL ORDER BY label",
      {scenario_id});
}

LoadResult<nlohmann::json> list_adjustments(sqlite::Connection& conn, std::int64_t stream_id) {
  return query_rows_json(conn,
                         "SELECT id, item_id AS income_stream_id, effective_month, "
                         "CASE kind WHEN 'set' THEN value END AS new_amount, "
                         "CASE kind WHEN 'percent' THEN value END AS percent, kind, one_month, label, "
                         "sandbox_session_id, created_at FROM amount_changes "
                         "WHERE item_type = 'income' AND kind IN ('set', 'percent') AND item_id = ?1 "
                         "ORDER BY effective_month, one_month, id",
                         {stream_id});
}

}  // namespace loader
