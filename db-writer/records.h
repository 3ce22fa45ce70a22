// The records a plan item or a command names by id: their kinds, the one
// sentence for an id that names none, and the check that a named record
// exists, which the writers run inside their transactions and the reading
// commands run on their read-only connection.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "db-writer/write_error.h"
#include "sqlite/sqlite.h"

namespace db {

// The kinds of row named in "{kind} {id} not found". The front end matches
// these texts word for word, so the spellings (underscores, "bill schedule
// entry" with blanks, the plural "one_time_expenses") cannot change.
enum class RowKind {
  Bill,
  BillScheduleEntry,
  Account,
  IncomeStream,
  IncomeAdjustment,
  OneTimeIncome,
  OneTimeExpenses,
  Transfer,
  Scenario,
  ScenarioSwitch,
  SandboxSession,
  Chart,
  ChartSeries,
  Milestone,
  SpendingEntry,
  TransferChange,
};

std::string_view row_kind_text(RowKind kind);

// Invalid "{kind} {id} not found".
WriteError not_found(RowKind kind, std::int64_t id);

// Every record a stored item names must exist: an account, the bill a what-if
// stop or a schedule entry belongs to, the stream a what-if cut-off ends,
// the scenario a switch moves to, the what-if session a row belongs to, the
// transfer a change of its months names. A name of nothing would be
// refused by the database's foreign key in its own words, or, where no key
// holds it (a what-if stop's bill), kept for a record made later to inherit.
// Runs inside the caller's transaction (a reading command's check, on its
// read-only connection, before its work). The refusal is Invalid
// "{kind} {id} not found" with the first missing id. Ids not given pass.
// Takes RowKind::Account, Bill, IncomeStream, Scenario, SandboxSession and
// Transfer.
WriteResult<void> check_references(sqlite::Connection& conn, RowKind kind,
                                   std::initializer_list<std::optional<std::int64_t>> ids);

// ---- Which plan an item is in ----
//
// A bill, income stream, one-time item or transfer is in the live plan or in
// one what-if session (its `sandbox_session_id`). A door that works on an
// item in a plan asks the one question "is this item in this plan": a tick
// of the month checklist is the live plan's (a what-if item ticked there
// would hide its month inside the session), and a preview projects the plan
// the item is in, the one its save moves.

// The plan the item is in: none for the live plan, else its what-if
// session's id. Takes RowKind::Bill, IncomeStream, OneTimeIncome,
// OneTimeExpenses and Transfer; Invalid "{kind} {id} not found" when there is
// no such item.
WriteResult<std::optional<std::int64_t>> plan_of_item(sqlite::Connection& conn, RowKind kind, std::int64_t id);

// The item must exist and be in the plan `plan` (none: the live plan), else
// Invalid "sandbox_session {plan} not found" for a session that is not
// there, "{kind} {id} not found", or "{kind} {id} is in what-if "{label}",
// not in the live plan" ("... not in what-if "{label}"" for a session, and
// "{kind} {id} is in the live plan, not in what-if "{label}"" for a live
// item asked for in a session: rule "not_in_plan", figures {id, in_sandbox,
// asked_sandbox}). Every door that works on an item of one plan asks this.
WriteResult<void> check_item_in_plan(sqlite::Connection& conn, RowKind kind, std::int64_t id,
                                     std::optional<std::int64_t> plan);

}  // namespace db
