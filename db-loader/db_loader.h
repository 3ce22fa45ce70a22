// The plan loader: the read-only open with its schema-version gate, the
// readers that turn the database's rows into the engine's input, and the JSON
// answers of the projection commands and the list commands.
//
// Every reader reads only through the connection it is given and begins,
// commits or rolls back nothing, so a writer's preview sees its own
// uncommitted rows. Nothing here writes to the database.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "sqlite/sqlite.h"

namespace loader {

// The schema version this program reads. Files at any other version are
// refused: older ones are upgraded only by the write-open.
inline constexpr std::int64_t kSchemaVersion = 8;

// The error of every plan read. The texts (see `loader_error_text`) reach
// the user behind the caller's prefix and are matched word for word.
struct LoaderError {
  enum class Kind { Sqlite, MonthParse, NoBaseline, SchemaTooNew, SchemaTooOld, UnknownFrequency };
  Kind kind = Kind::Sqlite;
  std::string
      message;  // Sqlite: the database's text; MonthParse: the parse text; UnknownFrequency: the item and the text
  std::int64_t found = 0;     // SchemaTooNew / SchemaTooOld
  std::int64_t expected = 0;  // SchemaTooNew / SchemaTooOld
  int code = 0;               // Sqlite: the library's extended result code

  static LoaderError sqlite(const sqlite::Error& e) { return {Kind::Sqlite, e.message, 0, 0, e.code}; }
  static LoaderError month_parse(std::string text) { return {Kind::MonthParse, std::move(text), 0, 0}; }
  static LoaderError no_baseline() { return {Kind::NoBaseline, {}, 0, 0}; }
  static LoaderError unknown_frequency(std::string text) { return {Kind::UnknownFrequency, std::move(text), 0, 0}; }
  // Noted by the thread's NewerPlanWatch.
  static LoaderError schema_too_new(std::int64_t found, std::int64_t expected);
  static LoaderError schema_too_old(std::int64_t found, std::int64_t expected) {
    return {Kind::SchemaTooOld, {}, found, expected};
  }
};

template <typename T>
using LoadResult = std::expected<T, LoaderError>;

// Notes, on the calling thread while it is alive, a plan file of a newer
// version met by any open or read (`LoaderError::schema_too_new`): a failure
// no waiting or trying again mends, which the caller can then name as a kind
// of its own instead of finding it in the words. One watch per thread is
// alive at a time; an inner one notes for itself until it ends.
class NewerPlanWatch {
 public:
  struct Met {
    std::int64_t found = 0;      // the file's version
    std::int64_t supported = 0;  // the version this program reads
  };
  NewerPlanWatch();
  ~NewerPlanWatch();
  NewerPlanWatch(const NewerPlanWatch&) = delete;
  NewerPlanWatch& operator=(const NewerPlanWatch&) = delete;

  // The versions met, shared so that an answer settled after the watch is
  // gone can still look at them.
  const std::shared_ptr<std::optional<Met>> met = std::make_shared<std::optional<Met>>();

 private:
  NewerPlanWatch* outer_;
};

// ---- The payment bill of a card or credit line ----
//
// The one rule every reader and writer finds it by: the live bill with the
// lowest id that pays to the account and belongs to it (pay_to_account_id
// and parent_account_id both the account); an inactive bill counts, a
// what-if bill never does. Only this bill's amount follows the account's
// balance in the projection, and the payoff plan steers only this bill; any
// other bill into the account pays its own amount. An account without such a
// bill (its payment bill deleted, say) has none, however many other bills pay
// into it.

// The account's payment bill; none when it has none.
sqlite::Result<std::optional<std::int64_t>> find_payment_bill(sqlite::Connection& conn, std::int64_t account_id);

// Every account's payment bill (account id -> bill id), closed accounts
// included; an account without one is left out.
sqlite::Result<std::map<std::int64_t, std::int64_t>> find_payment_bills(sqlite::Connection& conn);

// The rule as a piece of a statement, for the statements of db-loader and
// db-writer that need it inside a query: the id of the payment bill of the
// account whose id is the SQL expression `account` ("a.id", "?1"), NULL when
// it has none.
std::string payment_bill_of(std::string_view account);

// The rule as a condition, 1 or 0 (never NULL): the row `bill` (a name or
// alias of `bills`) is the payment bill of the account `account`.
std::string is_payment_bill_of(std::string_view bill, std::string_view account);

// The payment bill of the account in a loaded plan (the bill the reader
// marked `engine::Bill::is_payment_bill`); none when the account has none or
// it is switched off (a plan holds active bills only).
std::optional<engine::Id> payment_bill_in(const engine::Plan& plan, engine::Id account_id);

// "sqlite: {}", "month parse: {}", "unknown frequency: {}", the
// missing-baseline sentence, or one of the two schema-version sentences.
std::string loader_error_text(const LoaderError& e);

// ---- Open ----

// Opens an existing file read-only (never creates it) and accepts it only at
// exactly `kSchemaVersion`. The caller owns and closes the connection.
LoadResult<sqlite::Connection> open_plan_readonly(const std::string& path);

// `open_plan_readonly`, then one read transaction: every read through the
// connection sees one snapshot of the file, with one lock and journal check
// rather than one per statement. Closing the connection ends it.
LoadResult<sqlite::Connection> open_plan_snapshot(const std::string& path);

// Reads `user_version` and compares it with `kSchemaVersion`.
LoadResult<void> check_schema_version(sqlite::Connection& conn);

// ---- Plan load ----

// Opens read-only with the version gate, loads the plan and closes the file.
// `month` selects the spending sums; `sandbox` adds that session's rows to
// the live ones.
LoadResult<engine::Plan> load_plan(const std::string& path, engine::Date month, std::optional<engine::Id> sandbox);

// The whole plan from an open connection, in the readers' fixed order. Never
// begins, commits or rolls back: inside a caller's open transaction it sees
// that transaction's uncommitted rows.
LoadResult<engine::Plan> load_plan_inputs(sqlite::Connection& conn, engine::Date month,
                                          std::optional<engine::Id> sandbox);

// The scenario in force in `month` in the live plan, read as the plan load
// reads the scenarios and the live switches, by the projection's own rule.
LoadResult<engine::Id> live_scenario_in_force(sqlite::Connection& conn, engine::Date month);

// Reads the bills' amount changes into `plan` again, as `load_plan_inputs`
// reads them, for a caller that wrote some changes since it loaded the plan
// from this connection and wrote nothing else. On failure `plan` is left as
// it was.
LoadResult<void> reread_bill_changes(sqlite::Connection& conn, engine::Plan& plan, std::optional<engine::Id> sandbox);

// The live plan as the one-month checklist needs it (every month, no sandbox).
LoadResult<engine::ThisMonthInputs> load_this_month_inputs(const std::string& path);

// The first settings row's projection end year; 2069 when there is no row.
// The stored value comes back whole: cut to 32 bits, a corrupt year such as
// 4294969326 would turn into the plausible 2030 instead of being refused.
LoadResult<std::int64_t> read_projection_end_year(const std::string& path);
// The same on a connection the caller opened (with the version gate) and
// goes on using.
LoadResult<std::int64_t> read_projection_end_year(sqlite::Connection& conn);

// The last month of the forecast that runs to the stored end year: January of
// that year, or of the year after `current`'s when the calendar has caught up
// with it; none when that year lies outside the plan's years.
std::optional<engine::Date> default_projection_end(std::int64_t end_year, engine::Date current);

// ---- Answers ----
//
// Answers are JSON texts whose object keys come out in ascending byte order
// (maps keyed by id sort as text: "10" before "9"). Money is rounded to
// cents; money that is not finite is null.

// The `project` answer.
std::string project_answer(const engine::Projection& projection);
// The same text handed to `sink` piece by piece as it is written.
void write_project_answer(const engine::Projection& projection, const std::function<void(std::string_view)>& sink);

// The `this_month` answer.
std::string this_month_answer(const engine::ThisMonthView& view);

// The month record of exactly `month` (the first day of a month), if projected.
const engine::ProjectionMonth* find_projection_month(const engine::Projection& projection, engine::Date month);

// The `explain_amount` answer for one bill (`is_bill`) or income stream in
// one month; the error is "bill {} not found" or "income stream {} not found".
std::expected<std::string, std::string> explain_amount_answer(const engine::Plan& plan,
                                                              const engine::Projection& projection, bool is_bill,
                                                              engine::Id id, engine::Date month);

// The decimal text of an id, as used for the keys of id-keyed maps.
std::string id_text(std::int64_t id);

// ---- Row reader ----
//
// The one way a stored row becomes a JSON record: the rows of the lists here
// and every record a writer answers. Objects keep their keys in sorted byte
// order; a repeated key keeps the later column's value.

// How one column becomes its JSON value.
enum class ColumnRead {
  Stored,          // by the value's storage class: INTEGER an integer, REAL a
                   // number (null when not finite), TEXT a string (bytes that
                   // are not UTF-8 become U+FFFD), NULL and BLOB null
  Int,             // INTEGER only
  OptionalInt,     // INTEGER or NULL
  Flag,            // INTEGER only, as false (0) or true
  Text,            // TEXT only, and valid UTF-8
  OptionalText,    // TEXT or NULL
  Number,          // INTEGER or REAL, as a JSON float; null when not finite
  OptionalNumber,  // the same, or NULL
};

struct RowColumn {
  std::string_view key;
  ColumnRead read;
};

// The current row with every column under its own name, read as stored.
nlohmann::json read_row(const sqlite::Statement& row);

// The current row with its i-th column under columns[i].key, read as that
// entry says (the row's further columns are left out). The first column that
// does not read is the SQLite layer's column-type error, or its UTF-8 error.
sqlite::Result<nlohmann::json> read_row(const sqlite::Statement& row, std::span<const RowColumn> columns);
inline sqlite::Result<nlohmann::json> read_row(const sqlite::Statement& row, std::initializer_list<RowColumn> columns) {
  return read_row(row, std::span<const RowColumn>(columns.begin(), columns.size()));
}

// ---- Row lister ----

// Runs one statement with its parameters bound to ?1, ?2, ... (the count must
// match) and answers every row as `read_row` reads it, every column as stored.
// No partial list on failure.
LoadResult<nlohmann::json> query_rows_json(sqlite::Connection& conn, std::string_view sql,
                                           const std::vector<sqlite::Value>& params);

// The open accounts, every column, by sort order and then name.
LoadResult<nlohmann::json> list_open_accounts(sqlite::Connection& conn);

// ---- Lists of the Income view ----

// Live streams by label.
LoadResult<nlohmann::json> list_income_streams(sqlite::Connection& conn);
// One scenario's live streams by label.
LoadResult<nlohmann::json> list_scenario_income_streams(sqlite::Connection& conn, std::int64_t scenario_id);
// A stream's set and percent changes, live and sandbox alike, by month, flag
// and id; the value answers as `new_amount` or `percent` by its kind.
LoadResult<nlohmann::json> list_adjustments(sqlite::Connection& conn, std::int64_t stream_id);
// ---- Lists ----

// The live transfers (with `sandbox`, also that session's), monthly ones
// first, each with `moved_so_far` and its `changes` (live and that session's).
LoadResult<nlohmann::json> list_transfers(sqlite::Connection& conn, std::optional<std::int64_t> sandbox);

// ---- Plan item lists ----
//
// The rows of the scenario, switch, one-time and milestone lists, in the
// statements' order. `sandbox` adds that session's rows to the live ones;
// without it only live rows are listed.

// The settings row with the lowest id as one object; an empty table is the
// SQLite layer's "Query returned no rows".
LoadResult<nlohmann::json> get_settings_row(sqlite::Connection& conn);
LoadResult<nlohmann::json> list_scenarios(sqlite::Connection& conn);
LoadResult<nlohmann::json> list_switches(sqlite::Connection& conn, std::optional<std::int64_t> sandbox);
LoadResult<nlohmann::json> list_one_time_income(sqlite::Connection& conn, std::optional<std::int64_t> sandbox);
LoadResult<nlohmann::json> list_one_time_expenses(sqlite::Connection& conn, std::optional<std::int64_t> sandbox);
LoadResult<nlohmann::json> list_milestones(sqlite::Connection& conn);

// ---- Lists of the Bills view ----
//
// Rows as the row lister answers them. A failure is the loader's error; no
// partial list is answered.

// The active live bills by sort order and label. Each row gets
// `display_amount`: for a bill that pays a card or credit line, what the
// projection of the live plan charges it in the month of `today` (as if not
// yet ticked; 0 when that month charges nothing), for any other bill its
// `default_amount`. A bill that pays a card on "minimum" or "full" or a
// credit line on "interest_only" also gets `computed_payment`: the payment
// that the account's balance (taken as a debt whatever its sign) and rate
// call for, rounded to cents.
LoadResult<nlohmann::json> list_bills(sqlite::Connection& conn, engine::Date today);
// A bill's spending entries whose month text is exactly `month` (the
// command gives the writers' "YYYY-MM-01" form, under which they are stored).
LoadResult<nlohmann::json> list_spending(sqlite::Connection& conn, std::int64_t bill_id, const std::string& month);
// A bill's seasonal amounts by month of the year.
LoadResult<nlohmann::json> list_overrides(sqlite::Connection& conn, std::int64_t bill_id);
// Every live bill amount change of kind "set" or "resume" (`is_terminator`
// 1, `amount` 0.0), by bill, month and one-month flag.
LoadResult<nlohmann::json> get_all_bill_schedules(sqlite::Connection& conn);
// ---- Sandbox lists ----

// The sessions not archived, newest first; then one session's own rows, in
// the statements' order (streams and bills in none asked for).
LoadResult<nlohmann::json> list_sandboxes(sqlite::Connection& conn);
LoadResult<nlohmann::json> list_sandbox_streams(sqlite::Connection& conn, std::int64_t sandbox_id);
LoadResult<nlohmann::json> list_sandbox_cutoffs(sqlite::Connection& conn, std::int64_t sandbox_id);
LoadResult<nlohmann::json> list_sandbox_bill_stops(sqlite::Connection& conn, std::int64_t sandbox_id);
LoadResult<nlohmann::json> list_sandbox_bills(sqlite::Connection& conn, std::int64_t sandbox_id);

}  // namespace loader
