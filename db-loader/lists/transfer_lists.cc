// The transfers list: every transfer row with the money it has moved so far
// and its changes.
#include "db-loader/db_loader.h"

namespace loader {

LoadResult<nlohmann::json> list_transfers(sqlite::Connection& conn, std::optional<std::int64_t> sandbox) {
  const sqlite::Value session = sqlite::optional_int(sandbox);
  // Monthly transfers before one-time ones, each group by start month.
  auto rows = query_rows_json(
      conn,
      "SELECT t.*, round(t.moved_before + COALESCE((SELECT SUM(c.amount) FROM event_completions c WHERE c.event_type "
      "= 'transfer' AND c.event_id = t.id AND c.amount IS NOT NULL), 0), 2) AS moved_so_far FROM transfers t WHERE "
      "t.sandbox_session_id IS NULL OR t.sandbox_session_id IS ?1 ORDER BY t.frequency = 'once', t.start_month, t.id",
      {session});
  if (!rows) return rows;
  for (auto& row : *rows) {
    const auto id = row.find("id");
    const std::int64_t transfer_id = id != row.end() && id->is_number_integer() ? id->get<std::int64_t>() : 0;
    // Within a month the live change comes before the session's.
    auto changes = query_rows_json(conn,
                                   "SELECT * FROM transfer_changes WHERE transfer_id = ?1 AND (sandbox_session_id IS "
                                   "NULL OR sandbox_session_id IS ?2) ORDER BY effective_month, sandbox_session_id IS "
                                   "NOT NULL, id",
                                   {transfer_id, session});
    if (!changes) return std::unexpected(changes.error());
    row["changes"] = std::move(*changes);
  }
  return rows;
}

}  // namespace loader
