// Income: the streams of the live plan with their pay schedules and yearly
// raises, the amount changes of a stream from a month on (or for one month),
// the preview of a proposed change, and the deletes of both.
//
// Every operation runs on a connection opened for writing, each change in
// one transaction of its own, except `upsert_income_change`, which runs
// inside its caller's.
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

namespace income {

// A stream's own fields, which the live plan's streams and a what-if
// session's share. Months in any form `parse_month` takes; the frequency and
// anchor are checked by the writer.
struct StreamFields {
  std::string label;
  double amount = 0;
  std::string frequency = "monthly";
  std::string start_month;
  std::optional<std::string> end_month;
  std::optional<std::int64_t> deposit_account_id;
  std::optional<double> escalation_rate;
  std::optional<std::int64_t> raise_month;  // none on a create: the start month's month of the year
  std::optional<std::string> pay_anchor_date;
};

struct NewIncomeStream : StreamFields {
  std::int64_t scenario_id = 0;
  std::optional<std::string> notes;
  std::optional<std::int64_t> sandbox_session_id;  // none: the live plan
};

// Absent fields keep the stored value; a stream's scenario never changes.
struct IncomeStreamPatch {
  std::optional<std::string> label;
  std::optional<double> amount;
  std::optional<std::string> frequency;
  std::optional<std::string> start_month;
  db::Clearable<std::string> end_month;
  db::Clearable<std::int64_t> deposit_account_id;
  db::Clearable<std::string> notes;
  db::Clearable<double> escalation_rate;
  db::Clearable<std::int64_t> raise_month;
  // Cleared means "no anchor"; absent means "the stored anchor".
  db::Clearable<std::string> pay_anchor_date;
  // Only true counts: the flag is never set back to 0 here.
  bool schedule_checked = false;
};

// The stream record answered by every stream operation: the 14 columns
// `id`, `scenario_id`, `label`, `amount`, `frequency`, `start_month`,
// `end_month`, `deposit_account_id`, `notes`, `created_at`,
// `escalation_rate`, `raise_month`, `pay_anchor_date`, `schedule_checked`.
// The one writer of a new stream: of the live plan, or of the what-if
// session `sandbox_session_id` names ("sandbox_session {} not found" when
// there is none).
db::WriteResult<nlohmann::json> create_income_stream(sqlite::Connection& conn, const NewIncomeStream& stream);
db::WriteResult<nlohmann::json> get_income_stream(sqlite::Connection& conn, std::int64_t id);
// A change of frequency or anchor forgets the stream's per-payment
// completion marks from the month of `today` on. With `sandbox_session_id`
// only a stream of that what-if session is changed, any other id being
// "income_stream {} not found"; without it only a live stream
// (`db::check_item_in_plan`).
db::WriteResult<nlohmann::json> update_income_stream(sqlite::Connection& conn, std::int64_t id,
                                                     const IncomeStreamPatch& patch, engine::Date today,
                                                     std::optional<std::int64_t> sandbox_session_id = std::nullopt);

// Removes the live stream (a what-if one is refused by
// `db::check_item_in_plan`); the schema removes its amount changes, its legacy
// adjustments and the one-time income linked to it. Completion marks stay.
db::WriteResult<void> delete_income_stream(sqlite::Connection& conn, std::int64_t id);

// ---- Amount changes ----

// Stored in `amount_changes.kind` as "set" and "percent".
enum class ChangeKind { Set, Percent };

struct ChangeAmount {
  ChangeKind kind = ChangeKind::Set;
  double value = 0;  // the new payment for Set, a percentage (2.5 = 2.5 %) for Percent
};

struct IncomeChange {
  std::int64_t income_stream_id = 0;
  std::string effective_month;
  ChangeKind kind = ChangeKind::Set;
  double value = 0;
  bool one_month = false;
  std::optional<std::string> label;
  std::optional<std::int64_t> sandbox_session_id;  // none for the live plan
};

// Absent fields keep the stored value; the label may also be cleared.
struct IncomeChangePatch {
  std::optional<std::string> effective_month;
  std::optional<ChangeAmount> amount;
  db::Clearable<std::string> label;
};

// The "new_amount" / "percent" pair of a request body: none when neither is
// a number (a body that is no object included); Invalid "give new_amount or
// percent, not both" when both are.
db::WriteResult<std::optional<ChangeAmount>> read_change_amount(const nlohmann::json& body);

// How a refusal names a stored change: "+2.5%", "-3%", "set to $5000.00",
// wrapped as "this month only: {}" for a one-month change.
std::string describe_change(std::string_view kind, double value, bool one_month);

// Writes the change inside the caller's transaction and answers its id.
// Refuses a change where the same stream, month, flag and sandbox already
// hold one, unless `replace`, which overwrites that one's kind, value and
// (when given) label instead. `month` is already "YYYY-MM-01".
db::WriteResult<std::int64_t> upsert_income_change(sqlite::Connection& conn, const IncomeChange& change,
                                                   std::string_view month, bool replace);

// The change record: `id`, `income_stream_id`, `effective_month`, `kind`,
// `new_amount` (set) or `percent` (percent), `one_month` as a boolean,
// `label`, `sandbox_session_id`, `created_at`. A month before the month of
// `today` is refused as the preview refuses it (`db::check_month_not_past`).
db::WriteResult<nlohmann::json> create_income_adjustment(sqlite::Connection& conn, const IncomeChange& change,
                                                         engine::Date today);
// Any kind of income change, an "ends" row included.
db::WriteResult<nlohmann::json> get_income_adjustment(sqlite::Connection& conn, std::int64_t id);
// Only "set" and "percent" changes; may move one to another month (not a
// past one, `db::check_month_not_past`; a month sent as stored, past or not,
// is kept) or switch its kind, never its stream, flag or sandbox.
db::WriteResult<nlohmann::json> update_income_adjustment(sqlite::Connection& conn, std::int64_t id,
                                                         const IncomeChangePatch& patch, engine::Date today);
// Any income change of any session; a bill's change is not found.
db::WriteResult<void> delete_income_adjustment(sqlite::Connection& conn, std::int64_t id);

// The stream's income month by month, without the change, with it for that
// month only and with it from that month on (each written by the save's own
// `upsert_income_change`), plus the changes already stored at those two
// places. Each series holds at most count + 1 entries from `month` on, and
// before them every month from the first one whose amount either save would
// change (a percentage replaces the estimated raise of its year, earlier
// months of that year included). A month before the month of `today` is
// refused. Nothing it writes survives.
db::WriteResult<nlohmann::json> preview_income_change(sqlite::Connection& conn, std::int64_t stream_id,
                                                      std::string_view month, ChangeAmount amount, std::uint64_t count,
                                                      engine::Date today);

}  // namespace income
