// The body readers of a bill and an income stream, shared by the live
// commands and their what-if twins: a what-if item is written by the live
// writer of its kind, so it is read by the live reader of its kind too and
// takes every field the live item keeps. Each answers the reader's first
// refusal, or "{field} required", bare and with what it is about; a command
// puts its own prefix before it.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/command_error.h"
#include "db-writer/db_writer.h"

namespace app {

// The live bill form says `default_amount`, the what-if form `amount`.
std::expected<bills::NewBill, CommandError> read_new_bill(const nlohmann::json& body, std::string_view amount_key);
std::expected<bills::BillPatch, CommandError> read_bill_patch(const nlohmann::json& body, std::string_view amount_key);

// A live stream names its scenario (`scenario_id`, required and read
// first); a what-if stream names none.
enum class StreamScenario { Named, None };
std::expected<income::NewIncomeStream, CommandError> read_new_stream(const nlohmann::json& body,
                                                                     StreamScenario scenario);
std::expected<income::IncomeStreamPatch, CommandError> read_stream_patch(const nlohmann::json& body);

}  // namespace app
