// The frame of every change preview: write the proposed change inside a
// transaction on the command's own connection, load the live plan from that
// same connection (so the load sees the uncommitted rows), project it, and
// roll everything back.
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "db-writer/helpers.h"
#include "db-writer/write_error.h"
#include "engine/engine.h"
#include "sqlite/sqlite.h"

namespace db {

// A proposed change, written on the connection it is given. The "before" run
// of a preview writes nothing.
using ChangeStep = std::function<WriteResult<void>(sqlite::Connection& conn)>;

// What one load of the live plan and its projection give.
struct LoadedProjection {
  engine::Plan plan;
  engine::Projection projection;
};

// The load alone: the live plan (never a sandbox) from `conn` as it stands,
// spending of `first`. A failure is Invalid "projection load: {}" with the
// loader's text.
WriteResult<engine::Plan> load_live_plan(sqlite::Connection& conn, engine::Date first);

// The same load of the plan `plan` names: the live plan (none) or a what-if
// session's (the live plan with the session's items and changes).
WriteResult<engine::Plan> load_plan_of(sqlite::Connection& conn, engine::Date first, std::optional<std::int64_t> plan);

// The core without any transaction of its own: loads the live plan (never a
// sandbox) from `conn` as it stands, spending of `first`, and projects it
// from `first` to `end`. A load failure is Invalid "projection load: {}" with
// the loader's text.
WriteResult<LoadedProjection> project_live_plan(sqlite::Connection& conn, engine::Date first, engine::Date end);

// The frame itself: `begin_tx` (its failure returned as it is), then `body`
// (which returns a WriteResult, answered as it is); after a successful BEGIN
// it always rolls back, so nothing the body wrote survives. A preview runs
// the writer of its save in here and reads off what that writer did, so it
// cannot tell another story than the save.
template <typename Body>
auto in_rolled_back_transaction(sqlite::Connection& conn, Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  if (auto begun = begin_tx(conn); !begun) return Result(std::unexpect, begun.error());
  Result result = body();
  rollback_if_open(conn);
  return result;
}

// `project_live_plan` of the plan `plan` names instead: the live plan (none)
// or a what-if session's (the live plan with the session's items and
// changes), the one a save of the item previewed moves (`db::plan_of_item`).
WriteResult<LoadedProjection> project_plan(sqlite::Connection& conn, engine::Date first, engine::Date end,
                                           std::optional<std::int64_t> plan);

// `in_rolled_back_transaction` of `step` (its error returned unchanged),
// then `project_plan` of `plan` (the live plan by default).
WriteResult<engine::Projection> load_and_project(sqlite::Connection& conn, engine::Date first, engine::Date end,
                                                 const ChangeStep& step, std::optional<std::int64_t> plan = {});

// The live change already stored for an item in a month with that one-month
// flag, of any kind but "ends", the newest if there are several:
// {"id", "kind", "value"} ("value" null when NULL or not finite), or JSON null
// when there is none. A database error is Sqlite.
WriteResult<nlohmann::json> existing_change(sqlite::Connection& conn, std::string_view item_type, std::int64_t item_id,
                                            std::string_view month, bool one_month);

// A private in-memory copy of the file `live` holds, as `live` reads it (in
// the snapshot of its open read, if any), filled by the stepped online
// backup, with foreign keys on so a delete's cascades run there as on the
// file. A preview whose connection may not write runs the real writer on it.
// A lock another connection keeps past the backup's limit is Sqlite
// "database is locked".
WriteResult<sqlite::Connection> copy_in_memory(sqlite::Connection& live);

}  // namespace db
