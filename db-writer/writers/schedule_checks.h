// The schedule checks that the bill, income stream and sandbox writers share:
// the allowed frequencies with their pay anchor date, the raise month, the
// default raise month of a start month, optional month fields and their
// order, and the per-payment completion marks that a schedule change makes
// stale.
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db-writer/write_error.h"
#include "engine/engine.h"
#include "sqlite/sqlite.h"

namespace db {

enum class RowKind;  // write_frame.h

// The refusal of an anchored frequency without an anchor, as income streams
// word it. Bills answer kMissingPaymentDate in its place.
inline constexpr std::string_view kMissingPayday =
    "Pick the next payday: Merivane uses it to find all the other paydays.";
inline constexpr std::string_view kMissingPaymentDate =
    "Pick the next payment date: Merivane uses it to find all the other payment dates.";

// Checks `frequency` against `allowed` (exact bytes: the engine's
// engine::kBillFrequencies or engine::kIncomeFrequencies) and answers the anchor to
// store: for "weekly" and "every_2_weeks" the anchor read by the one day
// reader (`parse_day`: "YYYY-MM-DD"); for any other frequency none (a given
// anchor is still read as a day: a wrong one is refused, never dropped).
// Refusals (all Invalid):
//   "frequency must be one of [\"a\", \"b\"]"
//   kMissingPayday (no anchor)
//   "pay_anchor_date must be a date (YYYY-MM-DD)" (blanks included)
WriteResult<std::optional<std::string>> check_frequency(std::span<const std::string_view> allowed,
                                                        std::string_view frequency,
                                                        const std::optional<std::string>& anchor);

// A given raise month must be 1 to 12: Invalid "raise_month must be 1-12, got {}".
WriteResult<void> check_raise_month(std::optional<std::int64_t> raise_month);

// The month of the year of a "YYYY-MM-01" text: bytes 6 and 7 read as two
// digits or a sign and one digit; 1 when the text is shorter or those bytes
// are no such number. The default raise month of a new item.
std::int64_t start_month_number(std::string_view month);

// The raise month an item stores: the one given, else (none given on a
// create, null on an update) the month of the year of the start month it
// will have, so that a yearly raise comes a whole year after the start.
std::int64_t raise_month_or_start(std::optional<std::int64_t> given, std::string_view start_month);

// `parse_month` of a given month; absent stays absent.
WriteResult<std::optional<std::string>> parse_optional_month(const std::optional<std::string>& month,
                                                             std::string_view field);

// An item may end in its start month (it then runs for that month alone) but
// never before it: Invalid "end_month must not be before start_month". Only
// the year and month count, so a stored "2025-03-15" is March. No end passes.
WriteResult<void> check_month_order(std::string_view start_month, const std::optional<std::string>& end_month);

// Forgets the item's per-payment completion marks (occurrence 1 to 5) from
// the month of `today` on, because after a schedule change the n-th payment
// of a month may fall on another date. Whole-month marks and past months
// stay. Runs inside the caller's transaction.
WriteResult<void> clear_occurrence_completions(sqlite::Connection& conn, std::string_view event_type,
                                               std::int64_t item_id, engine::Date today);

}  // namespace db
