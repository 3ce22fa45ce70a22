// The readers only the one-month checklist needs. Private to the loader.
#pragma once

#ifndef MERIVANE_DB_LOADER_INSIDE
#error "db-loader's own header: outside the module include db-loader/db_loader.h"
#endif

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "db-loader/db_loader.h"

namespace loader {

LoadResult<std::map<engine::Id, bool>> read_bill_locks(sqlite::Connection& conn);
// The amounts recorded with the ticks of one event type ("transfer",
// "bill"), by item and month; the newest tick of an item and month wins.
LoadResult<std::map<std::pair<engine::Id, engine::Date>, double>> read_completion_amounts_by_month(
    sqlite::Connection& conn, std::string_view event_type);
LoadResult<std::map<engine::CompletionKey, engine::Id>> read_completion_rows(sqlite::Connection& conn);
LoadResult<std::map<std::pair<engine::Id, engine::Date>, std::vector<engine::SpendingEntry>>> read_spending_entries(
    sqlite::Connection& conn);

}  // namespace loader
