// The user's own settings: the first row of `user_settings` (projection end
// year, birth year, default account).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "db-writer/clearable.h"
#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace settings {

// Absent fields keep the column; the birth year and the default account
// may also be cleared. The end year is never cleared.
struct SettingsInput {
  db::Clearable<std::int64_t> birth_year;
  std::optional<std::int64_t> projection_end_year;
  db::Clearable<std::int64_t> default_account_id;
};

// The accepted end years relative to the year y of `today`: y + 1 to
// y + 100. The projection ends on 1 January of the end year and starts on the
// first of the current month, so y itself would leave nothing to project.
db::WriteResult<void> check_projection_end_year(std::int64_t year, engine::Date today);

// Updates the settings row with the lowest id and answers {id, birth_year,
// projection_end_year, default_account_id, created_at, updated_at}. The end
// year is checked against `today` before any transaction; with no settings
// row the answer is "user settings not initialised". The row is updated even
// when every field is absent, which refreshes updated_at.
db::WriteResult<nlohmann::json> update_settings(sqlite::Connection& conn, const SettingsInput& in, engine::Date today);

}  // namespace settings
