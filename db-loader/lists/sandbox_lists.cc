// The lists of the what-if page: the sessions not archived, and one
// session's own streams, bills, cut-offs and bill stops, each row with every
// column it stores (a cut-off's or stop's item under its kind's name). Live
// rows never appear in the per-session lists.
#include "db-loader/db_loader.h"

namespace loader {

LoadResult<nlohmann::json> list_sandboxes(sqlite::Connection& conn) {
  return query_rows_json(conn, "SELECT * FROM sandbox_sessions WHERE is_archived = 0 ORDER BY created_at DESC", {});
}

LoadResult<nlohmann::json> list_sandbox_streams(sqlite::Connection& conn, std::int64_t sandbox_id) {
  return query_rows_json(conn, "SELECT * FROM income_streams WHERE sandbox_session_id = ?1 ORDER BY id", {sandbox_id});
}

LoadResult<nlohmann::json> list_sandbox_cutoffs(sqlite::Connection& conn, std::int64_t sandbox_id) {
  return query_rows_json(
      conn,
      "SELECT id, item_type, item_id AS income_stream_id, effective_month, kind, value, one_month, source, label, "
      "sandbox_session_id, created_at "
      "FROM amount_changes WHERE item_type = 'income' AND kind = 'ends' AND sandbox_session_id = ?1 "
      "ORDER BY effective_month",
      {sandbox_id});
}

LoadResult<nlohmann::json> list_sandbox_bill_stops(sqlite::Connection& conn, std::int64_t sandbox_id) {
  return query_rows_json(
      conn,
      "SELECT id, item_type, item_id AS bill_id, effective_month, kind, value, one_month, source, label, "
      "sandbox_session_id, created_at "
      "FROM amount_changes WHERE item_type = 'bill' AND kind = 'ends' AND sandbox_session_id = ?1 "
      "ORDER BY effective_month",
      {sandbox_id});
}

LoadResult<nlohmann::json> list_sandbox_bills(sqlite::Connection& conn, std::int64_t sandbox_id) {
  return query_rows_json(conn, "SELECT * FROM bills WHERE sandbox_session_id = ?1 ORDER BY id", {sandbox_id});
}

}  // namespace loader
