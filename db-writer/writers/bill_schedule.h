// A bill's amount over time: the rows of `amount_changes` whose item_type is
// 'bill'. The primitives at the top run inside their caller's transaction and
// are shared by the payoff strategy, the card statement window and the resets
// of other writers; the `bill_schedule` operations below are the user's own
// changes, each in one transaction.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db-writer/clearable.h"
#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace db {

// Who wrote a bill amount change; stored as text in `amount_changes.source`
// ("user", "prune", "statement", "system"), so the texts cannot change.
enum class ChangeSource { User, Prune, Statement, System };

std::string_view change_source_text(ChangeSource source);

// Writes the live change of (bill, month, one_month): kind "set" with the
// amount, or "resume" (value NULL) without one. An existing live row with that
// key keeps its id and created_at and takes the new kind, value, label and
// source (a missing label writes NULL). Sandbox rows are never matched. Does
// not check that the bill exists.
WriteResult<void> upsert_bill_change(sqlite::Connection& conn, std::int64_t bill_id, ChangeSource source,
                                     std::string_view month, std::optional<double> amount,
                                     const std::optional<std::string>& label, bool one_month);

// The live standing "set" or "resume" in force at a month: the latest one
// dated at or before it, leaving out those of `leaving_out` when given.
// `value` is read only for a "set".
struct StandingChange {
  std::optional<double> value;
  std::string source;  // as stored
  bool is_resume = false;
};
WriteResult<std::optional<StandingChange>> standing_bill_change(sqlite::Connection& conn, std::int64_t bill_id,
                                                                std::string_view month,
                                                                std::optional<ChangeSource> leaving_out = std::nullopt);

// Removes the bill's live one-month change of that month, if any.
WriteResult<void> delete_bill_one_month_change(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month);

}  // namespace db

namespace bill_schedule {

// The id of the live change of (bill, month, one_month); a missing row is the
// database layer's no-rows error (Sqlite).
db::WriteResult<std::int64_t> find_bill_change(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                               bool one_month);

// One bill amount change as the front end sees it: {id, bill_id,
// effective_month, amount (null for a "resume" and when not finite), label,
// created_at, one_month (boolean)}. Live or sandbox rows alike; any failure
// of the read is Invalid "bill schedule entry {} not found".
db::WriteResult<nlohmann::json> get_bill_schedule_entry(sqlite::Connection& conn, std::int64_t entry_id);

// A different amount for that month only (source "user"). The bill must
// exist, else Invalid "bill {} not found": a change under an unused id would
// otherwise be inherited by a bill created later under it. The month is the
// current one (the month of `today`) or later, as the bill change preview
// takes it (`db::check_month_not_past`).
db::WriteResult<nlohmann::json> set_month_override(sqlite::Connection& conn, std::int64_t bill_id,
                                                   std::string_view month, double amount,
                                                   const std::optional<std::string>& label, engine::Date today);

// A standing amount from that month on, or without an amount a return to the
// bill's own amount (a "resume", whose label is always NULL). The bill must
// exist and the month not be past, as above.
db::WriteResult<nlohmann::json> create_bill_schedule(sqlite::Connection& conn, std::int64_t bill_id,
                                                     std::string_view month, std::optional<double> amount,
                                                     const std::optional<std::string>& label, engine::Date today);

// Changes one entry by id: a given amount makes a "set"/"resume" entry a
// "set" of the user's; label and month replace the stored ones. An entry of
// another kind is left wholly alone when an amount is given. Only the label
// can be cleared. A move to another month is refused as a new entry's
// month is when it is past (`db::check_month_not_past`); a month sent as
// stored, past or not, is kept.
db::WriteResult<nlohmann::json> update_bill_schedule(sqlite::Connection& conn, std::int64_t entry_id,
                                                     std::optional<double> amount,
                                                     const db::Clearable<std::string>& label,
                                                     const std::optional<std::string>& effective_month,
                                                     engine::Date today);

// The usual amount of a seasonal bill for the month of the year of `month`
// (a "YYYY-MM-01" text), keeping the row's notes, and the removal of that
// month's one-month change, which would hide it. Runs inside the caller's
// transaction (the preview writes it too).
db::WriteResult<void> set_usual_amount_row(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                           double amount);

// `set_usual_amount_row` in a transaction of its own, for a month that is
// not past (as above); answers {bill_id, month, amount}.
db::WriteResult<nlohmann::json> set_bill_usual_amount(sqlite::Connection& conn, std::int64_t bill_id,
                                                      std::string_view month, double amount, engine::Date today);

// Deletes one bill change by id. A standing "set" of the live plan takes the
// next standing "resume" with it when no standing "set" is left at or before
// its month, since that "resume" then ends nothing. An id that names no bill
// change is Invalid "bill schedule entry {} not found".
db::WriteResult<void> delete_bill_schedule(sqlite::Connection& conn, std::int64_t entry_id);

}  // namespace bill_schedule
