// Sandbox sessions: what-if plans beside the live one. A session's own
// income streams and bills add to the live plan, and its "ends" changes
// (cut-offs of income, stops of bills) end an item from a month on, both only
// in that session's projection. Everything here takes a connection opened for
// writing (any connection with foreign keys on, an in-memory copy included);
// the writing operations run their own transaction, the readers none.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db-writer/clearable.h"
#include "db-writer/write_error.h"
#include "db-writer/writers/bills.h"
#include "db-writer/writers/income.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace sandboxes {

struct SandboxInput {
  std::string label;
  std::optional<std::string> notes;
  std::optional<std::string> color;
  std::int64_t is_archived = 0;  // not used by the copy, which starts unarchived
};

// A session change: each absent field keeps its stored value; the notes and
// the colour may also be cleared.
struct SandboxUpdate {
  std::optional<std::string> label;
  db::Clearable<std::string> notes;
  std::optional<std::int64_t> is_archived;
  db::Clearable<std::string> color;
};

// A session's bill and stream take every field of the live bill and stream:
// month fields are request texts, checked and stored "YYYY-MM-01". The
// session's id is the writer's to set, and a stream joins the baseline
// scenario whatever the input names.
using SandboxBillInput = bills::NewBill;
using SandboxStreamInput = income::NewIncomeStream;

struct SandboxCutoffInput {
  std::int64_t income_stream_id = 0;
  std::string cutoff_month;
};

struct SandboxBillStopInput {
  std::int64_t bill_id = 0;
  std::string stop_month;
};

// The labels of a session's "ends" rows. The front end shows them as stored.
inline constexpr std::string_view kCutoffLabel = "Zareruz: income ends";
inline constexpr std::string_view kBillStopLabel = "Zareruz: expense ends";

// ---- Readers (no transaction of their own) ----

// {id, label, notes, is_archived, color, created_at, updated_at}; any failure
// is Invalid "sandbox_session {} not found".
db::WriteResult<nlohmann::json> get_sandbox(sqlite::Connection& conn, std::int64_t id);
// The bill or stream by id alone, whichever session or the live plan holds
// it; any failure is Invalid "bill {} not found" / "income_stream {} not found".
db::WriteResult<nlohmann::json> get_sandbox_bill(sqlite::Connection& conn, std::int64_t bill_id);
db::WriteResult<nlohmann::json> get_sandbox_stream(sqlite::Connection& conn, std::int64_t stream_id);

// ---- Sessions ----

db::WriteResult<nlohmann::json> create_sandbox(sqlite::Connection& conn, const SandboxInput& input);
db::WriteResult<nlohmann::json> update_sandbox(sqlite::Connection& conn, std::int64_t id, const SandboxUpdate& input);
// Removes every row tagged with the session, then the session. Live rows,
// the targets of its cut-offs and stops included, stay.
db::WriteResult<void> delete_sandbox(sqlite::Connection& conn, std::int64_t id);
// A new session holding a copy of every row the source holds and of every
// row hanging off one of its items (amount changes, schedule entries,
// one-month and seasonal amounts, transfer changes, ticks, spending), every
// column as stored, each naming the copy's own items, so the copy projects
// as the source does; the source is unchanged.
db::WriteResult<nlohmann::json> duplicate_sandbox(sqlite::Connection& conn, std::int64_t source_id,
                                                  const SandboxInput& input);

// ---- The session's own bills and streams ----
//
// Each is written by the live plan's writer of its kind
// (`bills::create_bill` / `update_bill`, `income::create_income_stream` /
// `update_income_stream`) with the session's id, so a what-if item passes
// the same checks, answers the same texts and takes the same defaults as a
// live one; these answer the session's record of it.

db::WriteResult<nlohmann::json> create_sandbox_bill(sqlite::Connection& conn, std::int64_t session_id,
                                                    const SandboxBillInput& input);
// Changes the given fields and clears the cleared ones, as the live update
// does; an absent field keeps its stored value. A bill that is not the
// session's own (a live bill, another session's) is refused as "bill {} not
// found". A changed frequency or pay date forgets the per-payment completions
// from the month of `today` on, as for a stream.
db::WriteResult<nlohmann::json> update_sandbox_bill(sqlite::Connection& conn, std::int64_t session_id,
                                                    std::int64_t bill_id, const bills::BillPatch& patch,
                                                    engine::Date today);
db::WriteResult<nlohmann::json> create_sandbox_stream(sqlite::Connection& conn, std::int64_t session_id,
                                                      const SandboxStreamInput& input);
// As the bill update.
db::WriteResult<nlohmann::json> update_sandbox_stream(sqlite::Connection& conn, std::int64_t session_id,
                                                      std::int64_t stream_id, const income::IncomeStreamPatch& patch,
                                                      engine::Date today);
// Only the session's own row goes: a session that is not there is Invalid
// "sandbox_session {} not found", an id naming no item "bill {} not found" /
// "income_stream {} not found", and a live item or another session's is
// refused as `db::check_item_in_plan` refuses it ("... is in the live plan,
// not in what-if ...").
db::WriteResult<void> delete_sandbox_bill(sqlite::Connection& conn, std::int64_t session_id, std::int64_t bill_id);
db::WriteResult<void> delete_sandbox_stream(sqlite::Connection& conn, std::int64_t session_id, std::int64_t stream_id);

// ---- Cut-offs and bill stops ----

// Ends the item from the month on in this session, replacing the session's
// earlier end of it; a standing change of the item at that month becomes the
// end. The item must exist. The month is this month (of `today`) or later,
// as every change of an amount from a month on (`db::check_month_not_past`,
// about `cutoff_month` / `stop_month`); the month of the session's end of
// the item as stored, past or not, is taken again. Answers {cutoff_month,
// income_stream_id, sandbox_session_id} / {bill_id, sandbox_session_id,
// stop_month}.
db::WriteResult<nlohmann::json> create_sandbox_cutoff(sqlite::Connection& conn, std::int64_t session_id,
                                                      const SandboxCutoffInput& input, engine::Date today);
db::WriteResult<nlohmann::json> create_sandbox_bill_stop(sqlite::Connection& conn, std::int64_t session_id,
                                                         const SandboxBillStopInput& input, engine::Date today);
// Removes the session's end of the item, if any. The session and the item
// must exist: else Invalid "sandbox_session {} not found" / "income_stream
// {} not found" / "bill {} not found".
db::WriteResult<void> delete_sandbox_cutoff(sqlite::Connection& conn, std::int64_t session_id, std::int64_t stream_id);
db::WriteResult<void> delete_sandbox_bill_stop(sqlite::Connection& conn, std::int64_t session_id, std::int64_t bill_id);

}  // namespace sandboxes
