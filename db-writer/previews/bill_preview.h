// What a new amount for a bill would do, before it is saved: the bill's
// amounts with the plan as stored, with the amount for that month only, from
// that month on, and for a seasonal bill as the usual amount of that month of
// the year. Nothing is left in the database.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace bill_schedule {

// Answers {bill_id, month, amount, current, this_month_only, onward, usual,
// existing}. The rows start at the month asked about and hold at most
// count + 1 months in which the bill is charged (every such month of the
// window for the largest count). Refuses a month before the month of `today`
// with Invalid "past months can't be changed", and a bill id naming no bill
// with Invalid "bill {id} not found". The rows are those of the forecast the
// save moves: a what-if bill's are its session's (`db::plan_of_item`).
db::WriteResult<nlohmann::json> preview_bill_change(sqlite::Connection& conn, std::int64_t bill_id,
                                                    std::string_view month, std::uint64_t count, double amount,
                                                    engine::Date today);

}  // namespace bill_schedule
