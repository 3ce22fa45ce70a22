/*
 * Loads a plan, projects it over a range of months and, for previews, does both after a proposed
 * write that is then rolled back. The functions are layered: load_and_project opens the
 * rolled-back transaction, runs the step and calls project_plan, which loads through the loader
 * and hands the result to the engine. Loader failures become a WriteError with the same prefix on
 * each path. Two helpers stand beside this chain, one looking up a stored change and one copying
 * the database into memory.
 */
#include "db-writer/previews/preview_frame.h"

#include <cmath>
#include <string>

#include "db-loader/db_loader.h"
#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"

namespace db {
namespace {

// Pages copied per backup step; the copy stops waiting for another
// connection's lock after the pacing's limit (see sqlite::BackupPacing).
constexpr int kPagesPerStep = 256;

}  // namespace

WriteResult<engine::Plan> load_plan_of(sqlite::Connection& conn, engine::Date first, std::optional<std::int64_t> plan) {
  auto loaded = loader::load_plan_inputs(conn, first, plan);
  if (!loaded) {
    return std::unexpected(WriteError::failure("projection load: " + loader::loader_error_text(loaded.error())));
  }
  return std::move(*loaded);
}

WriteResult<engine::Plan> load_live_plan(sqlite::Connection& conn, engine::Date first) {
  return load_plan_of(conn, first, std::nullopt);
}

WriteResult<LoadedProjection> project_plan(sqlite::Connection& conn, engine::Date first, engine::Date end,
                                           std::optional<std::int64_t> plan) {
  auto loaded = loader::load_plan_inputs(conn, first, plan);
  if (!loaded) {
    return std::unexpected(WriteError::failure("projection load: " + loader::loader_error_text(loaded.error())));
  }
  // The plan is moved into `out` first and projected from there, since `loaded` is moved from by
  // then. The has_value() flag goes along with value_or(0), so the 0 passed for the live plan can
  // be told from a session id.
  LoadedProjection out{std::move(*loaded), {}};
  out.projection = engine::run_projection(out.plan, first, end, plan.has_value(), plan.value_or(0));
  return out;
}

WriteResult<LoadedProjection> project_live_plan(sqlite::Connection& conn, engine::Date first, engine::Date end) {
  return project_plan(conn, first, end, std::nullopt);
}

WriteResult<engine::Projection> load_and_project(sqlite::Connection& conn, engine::Date first, engine::Date end,
                                                 const ChangeStep& step, std::optional<std::int64_t> plan) {
  return in_rolled_back_transaction(conn, [&]() -> WriteResult<engine::Projection> {
    // An empty step, such as nullptr, means nothing is written. Calling an empty std::function
    // would throw, so the test has to stay.
    if (step) {
      if (auto written = step(conn); !written) return std::unexpected(written.error());
    }
    // This must run on the same connection and before the frame rolls back, or the projection
    // would miss the rows the step has just written.
    auto loaded = project_plan(conn, first, end, plan);
    if (!loaded) return std::unexpected(loaded.error());
    return std::move(loaded->projection);
  });
}

WriteResult<nlohmann::json> existing_change(sqlite::Connection& conn, std::string_view item_type, std::int64_t item_id,
                                            std::string_view month, bool one_month) {
  using loader::ColumnRead;
  auto row =
      read_first_row(conn,
                     "SELECT id, kind, value FROM amount_changes "
                     "WHERE item_type = ?1 AND item_id = ?2 AND effective_month = ?3 "
                     "AND sandbox_session_id IS NULL AND one_month = ?4 AND kind <> 'ends' "
                     "ORDER BY id DESC LIMIT 1",
                     {std::string(item_type), item_id, std::string(month), std::int64_t{one_month ? 1 : 0}},
                     {{"id", ColumnRead::Int}, {"kind", ColumnRead::Text}, {"value", ColumnRead::OptionalNumber}});
  if (!row) return std::unexpected(row.error());
  // Finding no row is a normal answer and becomes JSON null, while a failed query was already
  // returned as an error above.
  if (!*row) return nlohmann::json(nullptr);
  return std::move(**row);
}

WriteResult<sqlite::Connection> copy_in_memory(sqlite::Connection& live) {
  auto copy = from_sqlite(sqlite::Connection::open(":memory:", sqlite::OpenMode::MemoryCopy));
  if (!copy) return std::unexpected(copy.error());
  if (auto r = from_sqlite(copy->backup_stepped_from(live, sqlite::BackupPacing{.pages_per_step = kPagesPerStep}));
      !r) {
    return std::unexpected(r.error());
  }
  // SQLite keeps foreign key enforcement per connection and not in the database file, so the
  // backup does not bring it along and the copy has to switch it on itself.
  if (auto r = from_sqlite(copy->exec("PRAGMA foreign_keys = ON")); !r) return std::unexpected(r.error());
  return copy;
}

}  // namespace db
