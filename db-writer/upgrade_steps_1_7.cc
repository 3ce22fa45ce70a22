// Upgrade steps 1 to 7 are not built yet: a file older than version 7 is
// refused before anything is written.
#include <fmt/format.h>

#include "db-writer/upgrade_steps.h"

namespace migrate {
namespace {
db::WriteResult<void> too_old(int step) {
  return std::unexpected(db::WriteError::invalid(
      fmt::format("schema version {} is too old to upgrade in this build", step - 1)));
}
}  // namespace

db::WriteResult<void> step_1(sqlite::Connection&) { return too_old(1); }
db::WriteResult<void> step_2(sqlite::Connection&) { return too_old(2); }
db::WriteResult<void> step_3(sqlite::Connection&) { return too_old(3); }
db::WriteResult<void> step_4(sqlite::Connection&) { return too_old(4); }
db::WriteResult<void> step_5(sqlite::Connection&) { return too_old(5); }
db::WriteResult<void> step_6(sqlite::Connection&) { return too_old(6); }
db::WriteResult<void> step_7(sqlite::Connection&) { return too_old(7); }

}  // namespace migrate
