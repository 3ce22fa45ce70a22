// Transfers between the user's own accounts: the transfer row with its
// rules, its month-by-month changes, its deletion and the corrections of the
// money it has moved so far. The sentences of the rules reach the user word
// for word (behind "invalid: "), so they cannot be reworded.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db-writer/write_error.h"
#include "engine/dates.h"
#include "sqlite/sqlite.h"

namespace transfers {

// A transfer as read from a command body; `validate_transfer` answers its
// checked form (months normalized, dropped fields absent, label filled in).
struct TransferInput {
  std::optional<std::string> label;
  std::int64_t from_account_id = 0;
  std::int64_t to_account_id = 0;
  std::string frequency = "once";
  std::string amount_mode = "fixed";
  std::optional<double> amount;
  std::optional<double> keep_at_least;
  std::string start_month;
  std::optional<std::string> end_month;
  std::optional<double> stop_after_total;
  std::optional<std::string> notes;
  std::optional<std::int64_t> sandbox_session_id;
};

// What the rules read of an account.
struct TransferAccount {
  std::string name;
  std::string type;
  bool active = false;
};

// One completion of a transfer that carries an amount.
struct CompletionRow {
  std::int64_t rowid = 0;
  double amount = 0.0;
};

// A change of one transfer from a month on or for one month only.
struct TransferChangeInput {
  std::int64_t transfer_id = 0;
  std::string effective_month;
  std::string kind;
  std::optional<double> value;
  bool one_month = false;
  std::optional<std::int64_t> sandbox_session_id;
};

// ---- The transfer row ----

// Reads the fields of a body; a body that is not an object, or that lacks an
// account or the start month, is refused with the form's sentence.
db::WriteResult<TransferInput> read_transfer_input(const nlohmann::json& body);

// The rules of a transfer, tried in a fixed order; the first that fails is
// the answer. Reads the accounts and the sandbox session.
db::WriteResult<TransferInput> validate_transfer(sqlite::Connection& conn, TransferInput input);

// Checks and inserts inside the caller's transaction; answers the new id.
db::WriteResult<std::int64_t> create_transfer(sqlite::Connection& conn, TransferInput input);

// create_transfer and the record of the new row, in a transaction of its own.
db::WriteResult<nlohmann::json> add_transfer(sqlite::Connection& conn, TransferInput input);

// The transfer's record: its columns without `moved_before` and
// `updated_at`, plus `moved_so_far`. A missing row is "transfer {} not
// found"; any other failure of the read is the database's error.
db::WriteResult<nlohmann::json> get_transfer(sqlite::Connection& conn, std::int64_t id);

// The sum of the transfer's completion amounts (0 with none).
db::WriteResult<double> moved_by_completions(sqlite::Connection& conn, std::int64_t id);

// The completions with an amount, latest month first.
db::WriteResult<std::vector<CompletionRow>> collect_completion_rows(sqlite::Connection& conn, std::int64_t id);

// (rowid, amount) of the current row of the completion query.
sqlite::Result<CompletionRow> transfer_completion_row(const sqlite::Statement& row);

// Replaces every field of the transfer (never its sandbox session) inside the
// caller's transaction, sets the moved-so-far figure when one is given, and
// removes the changes the new form no longer has a use for.
db::WriteResult<void> apply_transfer_update(sqlite::Connection& conn, std::int64_t id, TransferInput input,
                                            std::optional<double> moved_so_far);

// apply_transfer_update and the record of the result, in a transaction of
// its own.
db::WriteResult<nlohmann::json> update_transfer(sqlite::Connection& conn, std::int64_t id, TransferInput input,
                                                std::optional<double> moved_so_far);

// Removes the transfer's completions, then the transfer (its changes go with
// it), in a transaction of its own. Touches nothing outside the connection,
// so it runs as well on an in-memory copy of the plan.
db::WriteResult<void> delete_transfer(sqlite::Connection& conn, std::int64_t id);

// A money field of a transfer or of its change, under its body key.
struct TransferAmount {
  std::string_view key;
  std::optional<double> value;
};

// The size rule every money field of the plan follows (db::check_amount_size),
// refused in the transfer form's words: Invalid "That amount is too large.
// Merivane keeps amounts up to $1,000,000,000,000.", the sentence the page
// also shows for the other writers' "amount is too large", about the first
// field too large (rule "too_large", figures {largest}).
db::WriteResult<void> check_transfer_amounts(std::initializer_list<TransferAmount> amounts);

// The account `account_id` as a transfer sent under `key` names it; Invalid
// "That account no longer exists. Choose another one." (rule "not_found",
// kind "account", figures {id}) when there is none.
db::WriteResult<TransferAccount> account_info(sqlite::Connection& conn, std::int64_t account_id, std::string_view key);
// "checking", "savings", "investment" and "other": the accounts a monthly
// transfer may use.
bool is_cash_account_type(std::string_view type);
db::WriteResult<bool> sandbox_exists(sqlite::Connection& conn, std::int64_t sandbox_id);

// ---- Changes ----

db::WriteResult<TransferChangeInput> read_transfer_change_input(const nlohmann::json& body);

// Checks and stores one change inside the caller's transaction, replacing a
// change of the same transfer, month, kind, span and session; answers its
// record (`one_month` as a JSON boolean). `current_month` is "YYYY-MM-01".
db::WriteResult<nlohmann::json> set_transfer_change(sqlite::Connection& conn, const TransferChangeInput& input,
                                                    std::string_view current_month);

// set_transfer_change in a transaction of its own, this month being the month
// of `today`.
db::WriteResult<nlohmann::json> store_transfer_change(sqlite::Connection& conn, const TransferChangeInput& input,
                                                      engine::Date today);

// Removes one change by id (live or sandbox); an unknown id is Invalid
// "transfer_change {} not found".
db::WriteResult<void> delete_transfer_change(sqlite::Connection& conn, std::int64_t change_id);

// Removes every live one-month change of the transfer in that month, if any.
// The transfer must exist: else Invalid "transfer {} not found". A month
// before the month of `today` is refused as set_transfer_change refuses it,
// Invalid "Past months can't be changed." (rule "month_past", about `month`).
db::WriteResult<void> clear_transfer_month(sqlite::Connection& conn, std::int64_t transfer_id, std::string_view month,
                                           engine::Date today);

}  // namespace transfers
