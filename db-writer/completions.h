// Completion marks of the month checklist: one row of `event_completions`
// per (event type, item id, month, occurrence).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db-writer/write_error.h"
#include "sqlite/sqlite.h"

namespace completions {

// Exactly "bill", "income", "one_time_income", "one_time_expense" or
// "transfer" (case matters); else Invalid "Invalid event_type: {}".
db::WriteResult<void> check_event_type(std::string_view event_type);

// Marks one item done in its own transaction and answers the stored row
// {id, event_type, event_id, month, occurrence, completed_at}. The item must
// exist: else Invalid "{kind} {id} not found" with the kind of its row
// ("bill", "income_stream", "one_time_income", "one_time_expenses",
// "transfer"). A key that is
// already marked keeps its row (amount and time included) and answers it.
// A given amount below 0 is Invalid "amount must be non-negative", whatever
// the type. Only a transfer or a bill keeps an amount (what was moved, or
// what a card payment came to); any other type's is dropped without a
// message. A kept amount past the plan's largest is Invalid "amount is too
// large".
db::WriteResult<nlohmann::json> mark_complete(sqlite::Connection& conn, std::string_view event_type,
                                              std::int64_t event_id, std::string_view month, std::int64_t occurrence,
                                              std::optional<double> amount);

// Removes the mark of exactly that key in its own transaction. A key without
// a mark is a success while its item exists (the mark is already gone), else
// Invalid "{kind} {id} not found" as for a tick. A mark kept by an item since
// deleted can still be taken away.
db::WriteResult<void> mark_incomplete(sqlite::Connection& conn, std::string_view event_type, std::int64_t event_id,
                                      std::string_view month, std::int64_t occurrence);

}  // namespace completions
