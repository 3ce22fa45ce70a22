// The upgrade steps of the plan file. Step N brings a file from version N-1
// to N; the migrator runs every missing step in one transaction, in order.
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace migrate {

db::WriteResult<void> step_1(sqlite::Connection& conn, engine::Date today);
db::WriteResult<void> step_2(sqlite::Connection& conn);
db::WriteResult<void> step_3(sqlite::Connection& conn, engine::Date today);
db::WriteResult<void> step_4(sqlite::Connection& conn);
db::WriteResult<void> step_5(sqlite::Connection& conn);
db::WriteResult<void> step_6(sqlite::Connection& conn);
db::WriteResult<void> step_7(sqlite::Connection& conn);
db::WriteResult<void> step_8(sqlite::Connection& conn);

// Step `n` (1 to kCurrentVersion), as the migrator runs it.
db::WriteResult<void> run_step(sqlite::Connection& conn, std::int64_t n, engine::Date today);

}  // namespace migrate
