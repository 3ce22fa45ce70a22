// The plan file for writing: what the rest of the system may call. Every
// statement that changes the plan, and every transaction around one, lies
// behind this header; the module's other headers not named below are its
// own (statement helpers, the write frame, the upgrade steps, the schema
// texts) and do not compile outside it.
//
// Declared here: the month texts and name check the command layer shares with
// the writers. Nothing here reads a clock: every writer that counts from the
// current month or dates a row is given "today" by its caller. The rest of the
// interface is one header per concern, all included below:
//
//   write_error.h   WriteError / WriteResult, the error of every write
//   clearable.h     Clearable, an update field that can also set its column
//                   back to NULL
//   write_open.h    open_rw (safety copy + upgrade), the one connection
//                   routine, ensure_schema, table_has_column
//   plan_access.h   the plan kept private to its owner, and the sentences
//                   for a plan this process cannot write
//   records.h       the kinds of record an id names, "{kind} {id} not
//                   found", and the check that a named record exists
//   startup.h       the first-run build and the start-up step
//   completions.h   the month checklist's completion marks
//   writers/accounts.h       accounts: create, change, re-balance, the record
//   writers/close_account.h  account usage, closing, reopening, deleting
//   writers/cards.h          the card commands' changes: autopay bill, bill
//                            lock, statement window, payment mode
//   writers/strategy.h       the card-debt payoff plan
//   writers/bills.h          bills: create, update, read back, delete, their
//                            spending entries and seasonal amounts
//   writers/bill_schedule.h  bill amount changes: the shared primitives and
//                            the user's schedule operations
//   writers/income.h         income streams and their amount changes
//   writers/transfers.h      transfers, their changes, deletion and
//                            moved-so-far
//   writers/sandboxes.h      sandbox sessions, their own streams and bills,
//                            cut-offs, bill stops and the copy of a session
//   writers/scenarios.h, one_time.h, milestones.h, charts.h, settings.h
//                            the other plan items, one writer per file
//   previews/bill_preview.h, transfer_preview.h, delete_preview.h
//                            what a change would do to the forecast, worked
//                            out and rolled back
#pragma once

#include <string>
#include <string_view>

#include "db-writer/completions.h"
#include "db-writer/open/plan_access.h"
#include "db-writer/open/startup.h"
#include "db-writer/open/write_open.h"
#include "db-writer/previews/bill_preview.h"
#include "db-writer/previews/delete_preview.h"
#include "db-writer/previews/transfer_preview.h"
#include "db-writer/records.h"
#include "db-writer/write_error.h"
#include "db-writer/writers/accounts/accounts.h"
#include "db-writer/writers/accounts/cards.h"
#include "db-writer/writers/accounts/close_account.h"
#include "db-writer/writers/accounts/settings.h"
#include "db-writer/writers/accounts/strategy.h"
#include "db-writer/writers/bill_schedule.h"
#include "db-writer/writers/bills.h"
#include "db-writer/writers/charts.h"
#include "db-writer/writers/income.h"
#include "db-writer/writers/milestones.h"
#include "db-writer/writers/one_time.h"
#include "db-writer/writers/transfers.h"
#include "db-writer/writers/what_if/sandboxes.h"
#include "db-writer/writers/what_if/scenarios.h"
#include "engine/dates.h"

namespace db {

// ---- Months ----

// "YYYY-MM-01" of the month of `today`.
std::string current_month_text(engine::Date today);

// The first day of d's month.
engine::Date writer_month_start(engine::Date d);

// The one reader of a month, for every command that takes one (the writers,
// the lists, the projection commands, the checklist): "YYYY-MM-01" of the
// month named. Exactly "YYYY-MM" (a four-digit year, a month 01 to 12) or
// that followed by "-01", the form every answer gives a month in; anything
// else (" 2027-01", "2027-1", "2027-02-15") is Invalid "bad {field}: {}" with
// the text as sent (`field` the key the month was sent under, so the refusal
// names it), and a year outside the plan's years
// "bad {field}: {} ({engine::kPlanYearsText})".
WriteResult<std::string> parse_month(std::string_view text, std::string_view field);

// The one reader of a day, for every field that stores one (a pay date, a
// loan's start, a milestone's date): "YYYY-MM-DD" of the day named. White
// space around it is dropped and a month or day of one digit is taken
// ("2027-1-8" is 2027-01-08), as the plan loader reads a stored day, so a
// day stored by an earlier release and sent back as it came is taken again;
// the day must be one of the calendar in the plan's years. Anything else,
// blanks and the empty text included, is Invalid "{field} must be a date
// (YYYY-MM-DD)", the body reader's sentence for a day.
WriteResult<std::string> parse_day(std::string_view text, std::string_view field);

// ---- Texts ----

// `s` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view s);

}  // namespace db
