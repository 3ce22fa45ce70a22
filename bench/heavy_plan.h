// A large, realistic plan for the benchmarks: 20 accounts of every type, 150
// bills (seasonal amounts, amount changes, raises, every frequency), 20
// income streams (weekly, every two weeks, twice a month, monthly, with
// raises and changes), 60 transfers (floors, caps, changes) and five years of
// completions. The same inputs always give the same plan.
#pragma once

#include <expected>
#include <string>

#include "engine/engine.h"

namespace bench {

// Builds a new plan file at `path` through the schema (a file already there
// is replaced), with months placed around `current` (the first of the
// current month). The error is a readable message.
std::expected<void, std::string> write_heavy_plan(const std::string& path, engine::Date current);

// The part of the same plan that a plain-text double-entry journal can
// express (opening balances, monthly bills, pay every two weeks, fixed
// monthly transfers) as periodic transactions, for forecasting tools.
std::string heavy_plan_journal(engine::Date current);

}  // namespace bench
