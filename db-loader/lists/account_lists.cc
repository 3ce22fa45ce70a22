// The list statements of the account views.
#include "db-loader/db_loader.h"

namespace loader {

LoadResult<nlohmann::json> list_open_accounts(sqlite::Connection& conn) {
  // Every column, so the views see new ones without a change here; names
  // sort byte by byte (upper case first) within one sort order.
  return query_rows_json(conn, "SELECT * FROM accounts WHERE is_active = 1 ORDER BY sort_order, name", {});
}

}  // namespace loader
