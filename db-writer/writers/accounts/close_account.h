// Closing and deleting accounts: what still uses an account, the removal of
// an account with everything that hangs on it, and the closed-account list.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace close_account {

// The usage record {id, name, type, balance, has_money, is_default, uses,
// can_close, can_delete} of one account. `month_key` is the current month as
// "YYYY-MM": only what still happens in that month or later is a use. Reads
// only, outside any transaction. A missing account is Invalid "account {} not
// found"; a failing use query is the database's error.
db::WriteResult<nlohmann::json> account_usage(sqlite::Connection& conn, std::int64_t account_id,
                                              std::string_view month_key);

// The in-use check every deletion of an account passes first, the real one
// and its preview alike: nothing when `account_usage` allows deleting, else
// Invalid "\"{name}\" can't be deleted yet: {what holds it}." (the usage's
// name, or "This account"; its balance, its being the default account and
// each use, in the usage record's words: "bill \"Rent\" (paid from)"), or
// the usage's own error.
db::WriteResult<void> check_can_delete(sqlite::Connection& conn, std::int64_t account_id, std::string_view month_key);

// Removes the account for good in one transaction of its own: its generated
// and owned bills (with their amount changes), its transfers (with their
// completions), the references other rows hold to it, and its id in the
// stored payoff order. Works on any writable connection, the in-memory copy
// of the delete preview included; it does not ask whether the account may go.
db::WriteResult<void> delete_account(sqlite::Connection& conn, std::int64_t account_id);

// Closing and reopening take along the bills that follow the account: its
// own live payment bills (for a card or credit line) and the live bills
// generated from it. Closing switches them off and records which of them were
// on; reopening a closed account switches on only those, so a bill the user
// had turned off stays off. An account closed without that record (by an
// older release) gets all of them back; reopening an open account switches
// nothing.

// Closes the account when `account_usage` allows it, in one transaction, and
// answers that usage record; else Invalid "\"{name}\" can't be closed yet:
// {what holds it}." as above, or the usage's own error.
db::WriteResult<nlohmann::json> close(sqlite::Connection& conn, std::int64_t account_id, std::string_view month_key);

// Reopens the account in one transaction; a missing one is "account {} not
// found". Its payment bill then follows its fields as they are now
// (`db::switch_payment_bill_to_fields`, made in the month of `today` when
// missing), whatever was recorded at the close.
db::WriteResult<void> reopen(sqlite::Connection& conn, std::int64_t account_id, engine::Date today);

// [{id, name, type}] of the closed accounts, by sort order and name.
db::WriteResult<nlohmann::json> list_closed_accounts(sqlite::Connection& conn);

}  // namespace close_account
