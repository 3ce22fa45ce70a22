// Step 8: transfers between the user's own accounts become their own table.
// Old one-time transfers are copied where they still make sense, bills that
// only moved money between own accounts are removed, completions take their
// new shape, and a yearly rate kept as a percentage becomes its fraction.
// Every row left behind is named on standard error, because no caller can
// show it to the user.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/migration/migrate.h"
#include "db-writer/migration/upgrade_sql.h"
#include "db-writer/migration/upgrade_steps.h"
#include "db-writer/migration/version_texts.h"

namespace migrate {
namespace {

using db::WriteError;
using db::WriteResult;

// The version named in the note on filled-in From accounts; it is stored in
// users' notes, so it stays the release that made the change.
constexpr std::string_view kUpgradeRelease = "1.3.8";
// Pasted into an IN list, hence the SQL quotes. The removal of bills and the count that checks it
// both use this text, so they agree on which accounts count; a bill that pays into an account of
// another type stays a bill.
constexpr std::string_view kOwnAccountTypes = "'checking', 'savings', 'investment', 'other'";

template <typename T>
WriteResult<T> sql(sqlite::Result<T>&& r) {
  return db::from_sqlite(std::move(r));
}

// Leaves the result itself in var, so *var is the value, and **var the content of an optional one.
// It expands to two statements and declares a name in the current scope, so it needs braces after
// an if, and a name can be used once per scope.
#define TRY(var, expr) \
  auto var = (expr);   \
  if (!var) return std::unexpected(std::move(var.error()))

struct NamedAccount {
  std::int64_t id = 0;
  std::string name;
};

WriteResult<std::optional<NamedAccount>> first_account(sqlite::Connection& conn, const std::string& query) {
  TRY(stmt, sql(conn.prepare(query)));
  TRY(row, sql(stmt->step()));
  if (!*row) return std::optional<NamedAccount>{};
  TRY(id, sql(stmt->get_int(0)));
  TRY(name, sql(stmt->get_text(1)));
  return std::optional<NamedAccount>{NamedAccount{*id, std::move(*name)}};
}

// The account that stands in for a missing From account: the user's default
// when active, else the first active checking account, else the first active
// account.
WriteResult<std::optional<NamedAccount>> pick_default_from_account(sqlite::Connection& conn) {
  // An accounts table without is_active is accepted, and each account then counts as active. The
  // fragments end in AND, so they are valid only in front of another condition.
  TRY(columns, table_columns(conn, "accounts"));
  const bool has_active = std::find(columns->begin(), columns->end(), "is_active") != columns->end();
  const std::string_view active = has_active ? "is_active = 1 AND " : "";
  const std::string_view a_active = has_active ? "a.is_active = 1 AND " : "";

  TRY(has_default, sql(conn.query_int("SELECT EXISTS(SELECT 1 FROM pragma_table_info('user_settings') "
                                      "WHERE name = 'default_account_id')")));
  if (*has_default != 0) {
    // A default that is NULL, inactive or gone matches no account, and the search goes on to the
    // checking accounts.
    TRY(found, first_account(conn, fmt::format("SELECT a.id, a.name FROM accounts a WHERE {}a.id = "
                                               "(SELECT default_account_id FROM user_settings ORDER BY id LIMIT 1)",
                                               a_active)));
    if (*found) return found;
  }
  TRY(checking, first_account(conn, fmt::format("SELECT id, name FROM accounts WHERE {}type = 'checking' "
                                                "ORDER BY id LIMIT 1",
                                                active)));
  if (*checking) return checking;
  const std::string any = has_active ? "SELECT id, name FROM accounts WHERE is_active = 1 ORDER BY id LIMIT 1"
                                     : "SELECT id, name FROM accounts ORDER BY id LIMIT 1";
  return first_account(conn, any);
}

// Fills in the default From account and says so in the notes.
std::optional<std::int64_t> note_from_account_set(const std::optional<NamedAccount>& fallback,
                                                  std::optional<std::string>& notes) {
  // With no account to offer, the notes stay as they are and the transfer keeps no From account,
  // which skip_reason then reports.
  if (!fallback) return std::nullopt;
  std::string note = fmt::format("From account set to {} by the {} update.", fallback->name, kUpgradeRelease);
  // Blank notes are replaced, others get the note on a new line: "Rent money" with a fallback
  // named Checking becomes "Rent money", then "From account set to Checking by the 1.3.8 update."
  if (!notes || db::trim_white_space(*notes).empty()) {
    notes = std::move(note);
  } else {
    *notes += "\n" + note;
  }
  return fallback->id;
}

WriteResult<bool> row_exists(sqlite::Connection& conn, std::string_view query, std::int64_t id) {
  TRY(v, sql(conn.query_int(query, {id})));
  return *v != 0;
}

void log_line(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

struct OldTransfer {
  std::int64_t id = 0;
  std::string label;
  double amount = 0;
  std::string planned_month;
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
  std::optional<std::int64_t> sandbox;
  std::optional<std::string> notes;
  std::string created_at;
};

WriteResult<std::vector<OldTransfer>> read_old_transfers(sqlite::Connection& conn) {
  // The whole table is read into memory first, so no SELECT is still open while the copy inserts
  // rows.
  TRY(stmt, sql(conn.prepare("SELECT id, label, amount, planned_month, from_account_id, to_account_id, "
                             "sandbox_session_id, notes, created_at FROM one_time_transfers ORDER BY id")));
  std::vector<OldTransfer> rows;
  while (true) {
    TRY(more, sql(stmt->step()));
    if (!*more) break;
    OldTransfer t;
    TRY(id, sql(stmt->get_int(0)));
    TRY(label, sql(stmt->get_text(1)));
    TRY(amount, sql(stmt->get_float(2)));
    TRY(month, sql(stmt->get_text(3)));
    TRY(from, sql(stmt->get_optional_int(4)));
    TRY(to, sql(stmt->get_optional_int(5)));
    TRY(sandbox, sql(stmt->get_optional_int(6)));
    TRY(notes, sql(stmt->get_optional_text(7)));
    TRY(created, sql(stmt->get_text(8)));
    t.id = *id;
    t.label = std::move(*label);
    t.amount = *amount;
    t.planned_month = std::move(*month);
    // An account id of 0 was how older versions wrote "none".
    t.from = (*from && **from != 0) ? *from : std::nullopt;
    t.to = (*to && **to != 0) ? *to : std::nullopt;
    t.sandbox = *sandbox;
    t.notes = std::move(*notes);
    t.created_at = std::move(*created);
    rows.push_back(std::move(t));
  }
  return rows;
}

// Why a row cannot become a transfer, or nothing when it can.
WriteResult<std::optional<std::string>> skip_reason(sqlite::Connection& conn, const OldTransfer& t) {
  // The order counts: both accounts must be known before they are dereferenced below, and the
  // first reason found is the one logged.
  if (!t.to) return std::optional<std::string>{"it has no To account"};
  if (!t.from) return std::optional<std::string>{"it has no From account"};
  // Written as a negation, so a NaN would be refused along with 0 and negative amounts.
  if (!(t.amount > 0)) return std::optional<std::string>{"its amount is $0 or less"};
  if (*t.from == *t.to) return std::optional<std::string>{"From and To are the same account"};
  // Enforcement is off, so the INSERT would accept a dangling account, and the violation check at
  // the end would then stop the entire upgrade. Asking here leaves out just the one row.
  for (auto account : {*t.from, *t.to}) {
    TRY(exists, row_exists(conn, "SELECT EXISTS(SELECT 1 FROM accounts WHERE id = ?1)", account));
    if (!*exists) return std::optional<std::string>{"one of its accounts no longer exists"};
  }
  if (t.sandbox) {
    TRY(exists, row_exists(conn, "SELECT EXISTS(SELECT 1 FROM sandbox_sessions WHERE id = ?1)", *t.sandbox));
    if (!*exists) return std::optional<std::string>{"its Zareruz scenario no longer exists"};
  }
  return std::optional<std::string>{};
}

WriteResult<void> copy_one_time_transfers(sqlite::Connection& conn) {
  TRY(fallback, pick_default_from_account(conn));
  TRY(rows, read_old_transfers(conn));
  std::vector<std::int64_t> skipped;
  for (auto& t : *rows) {
    // Comes before skip_reason, so a filled-in account is judged like a stored one. When To is
    // account 1 and the fallback is account 1 too, the row is skipped because both are the same.
    if (!t.from) t.from = note_from_account_set(*fallback, t.notes);
    TRY(reason, skip_reason(conn, t));
    if (*reason) {
      log_line(fmt::format("schema v8: one-time transfer {} \"{}\" not copied: {}\n", t.id, t.label, **reason));
      skipped.push_back(t.id);
      continue;
    }
    // The id is kept because completions refer to it by number. ?6 is bound to both months, so a
    // transfer planned for 2025-01-01 starts and ends there.
    TRY(ins, sql(conn.execute("INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, "
                              "amount_mode, amount, start_month, end_month, notes, sandbox_session_id, created_at) "
                              "VALUES (?1, ?2, ?3, ?4, 'once', 'fixed', ?5, ?6, ?6, ?7, ?8, ?9)",
                              {t.id, t.label, *t.from, *t.to, t.amount, t.planned_month, sqlite::optional_text(t.notes),
                               sqlite::optional_int(t.sandbox), t.created_at})));
  }
  if (skipped.empty()) return {};
  TRY(has_completions, table_exists(conn, "event_completions"));
  if (!*has_completions) return {};
  // Has to happen before the rebuild in step_8 renames the event type; these completions would
  // then belong to a transfer that was not created.
  return sql(
      conn.exec(fmt::format("DELETE FROM event_completions WHERE event_type = 'one_time_transfer' AND event_id IN ({})",
                            fmt::join(skipped, ", "))));
}

// Bills that pay into a checking, savings, investment or other account are
// transfers in disguise; the transfers table now holds those, so they go,
// with everything that hangs off them (foreign keys are off here, so their
// ON DELETE actions are carried out by hand).
WriteResult<void> remove_own_account_bills(sqlite::Connection& conn) {
  // The list is complete and its statement closed before the first delete. A bill without a pay-to
  // account, or with one that is gone, drops out of the join and is kept.
  std::vector<std::pair<std::int64_t, std::string>> bills;
  {
    TRY(stmt, sql(conn.prepare(fmt::format("SELECT b.id, b.label FROM bills b JOIN accounts a "
                                           "ON a.id = b.pay_to_account_id WHERE a.type IN ({}) ORDER BY b.id",
                                           kOwnAccountTypes))));
    while (true) {
      TRY(more, sql(stmt->step()));
      if (!*more) break;
      TRY(id, sql(stmt->get_int(0)));
      TRY(label, sql(stmt->get_text(1)));
      bills.emplace_back(*id, std::move(*label));
    }
  }
  if (bills.empty()) return {};
  std::vector<std::int64_t> ids;
  for (const auto& b : bills) ids.push_back(b.first);
  const std::string id_list = fmt::format("{}", fmt::join(ids, ", "));

  // This follows declared foreign keys. Completions and amount changes name their item by a type
  // and an id, so each gets its own delete below, limited to type 'bill' because other kinds of
  // item can have the same id.
  TRY(cleared, upgrade_sql::clear_bill_dependants(conn, ids));
  TRY(has_completions, table_exists(conn, "event_completions"));
  if (*has_completions) {
    TRY(r, sql(conn.exec(
               fmt::format("DELETE FROM event_completions WHERE event_type = 'bill' AND event_id IN ({})", id_list))));
  }
  TRY(has_changes, table_exists(conn, "amount_changes"));
  if (*has_changes) {
    TRY(r, sql(conn.exec(
               fmt::format("DELETE FROM amount_changes WHERE item_type = 'bill' AND item_id IN ({})", id_list))));
  }
  TRY(del, sql(conn.exec(fmt::format("DELETE FROM bills WHERE id IN ({})", id_list))));

  for (const auto& [id, label] : bills) {
    log_line(fmt::format(
        "schema v8: bill {} \"{}\" moved money between your own accounts; deleted (add it again on the Transfers "
        "page)\n",
        id, label));
  }
  // Repeats the join that chose the bills. After the delete it should count 0; anything else
  // returns an error, and the migrator rolls the step back.
  TRY(left, sql(conn.query_int(fmt::format(
                "SELECT COUNT(*) FROM bills b JOIN accounts a ON a.id = b.pay_to_account_id WHERE a.type IN ({})",
                kOwnAccountTypes))));
  if (*left > 0) {
    return std::unexpected(
        WriteError::failure("schema v8 upgrade stopped: a bill that moves money between your accounts is still there"));
  }
  return {};
}

bool has_column(const std::vector<std::string>& columns, std::string_view name) {
  return std::find(columns.begin(), columns.end(), name) != columns.end();
}

}  // namespace

// Takes stock of foreign-key violations, makes the new tables, moves the old data, then takes
// stock again. It expects enforcement off and a transaction around it, as run and
// run_upgrade_steps provide, since it returns on the first error without undoing what it did.
WriteResult<void> step_8(sqlite::Connection& conn) {
  TRY(done, table_exists(conn, "transfers"));
  if (*done) return {};
  // Must be read before the first change, so that violations the file already had do not stop the
  // upgrade.
  TRY(before, foreign_key_violations(conn));

  TRY(created, sql(conn.exec(fmt::format("{}\n{}\n{}", version_sql::v8_transfers_table,
                                         version_sql::v8_transfer_changes_table, version_sql::v8_transfers_indexes))));

  TRY(has_old_transfers, table_exists(conn, "one_time_transfers"));
  if (*has_old_transfers) {
    TRY(copied, copy_one_time_transfers(conn));
  }

  TRY(has_bills, table_exists(conn, "bills"));
  TRY(has_accounts, table_exists(conn, "accounts"));
  if (*has_bills && *has_accounts) {
    TRY(bill_cols, table_columns(conn, "bills"));
    TRY(account_cols, table_columns(conn, "accounts"));
    if (has_column(*bill_cols, "pay_to_account_id") && has_column(*account_cols, "type")) {
      TRY(removed, remove_own_account_bills(conn));
    }
  }

  // Comes after the copy and the bill removal, which look for completions by their old type names.
  // The rebuild turns ('one_time_transfer', 3) into ('transfer', 3), matching the id that the
  // copied transfer kept, and leaves 'bill' alone.
  TRY(has_completions, table_exists(conn, "event_completions"));
  if (*has_completions) {
    TRY(rebuilt,
        rebuild_table(conn, "event_completions", "_v8",
                      versions::named(version_sql::v8_completions_table, "event_completions_v8"),
                      {{"event_type", "CASE event_type WHEN 'one_time_transfer' THEN 'transfer' ELSE event_type END"}},
                      version_sql::v8_completions_indexes));
  } else {
    TRY(made,
        sql(conn.exec(fmt::format("{}\n{}", versions::named(version_sql::v8_completions_table, "event_completions"),
                                  version_sql::v8_completions_indexes))));
  }

  if (*has_bills && *has_accounts) {
    TRY(bill_cols, table_columns(conn, "bills"));
    TRY(account_cols, table_columns(conn, "accounts"));
    if (has_column(*bill_cols, "loan_annual_rate") && has_column(*account_cols, "interest_rate")) {
      TRY(rates, sql(conn.exec(version_sql::v8_rates_as_fractions)));
    }
  }

  // Only now, when its rows have been copied or logged; IF EXISTS covers a file without the table.
  TRY(dropped, sql(conn.exec("DROP TABLE IF EXISTS one_time_transfers;")));
  TRY(after, foreign_key_violations(conn));
  return check_no_new_violations(*before, *after, "v8");
}

}  // namespace migrate
