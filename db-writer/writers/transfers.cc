/*
 * Creates, edits, reads and deletes transfers between accounts, and keeps the total a transfer has
 * moved in step with its completion rows. A JSON body becomes a TransferInput in
 * read_transfer_input, which looks at presence and type; validate_transfer then applies the rules
 * that need the database and hands back the cleaned form that the insert or update stores. The
 * moved total is split between the moved_before column and the amounts in event_completions, and
 * get_transfer adds the two. add_transfer, update_transfer and delete_transfer open the
 * transaction; create_transfer and apply_transfer_update run inside it without opening their own.
 */
#include "db-writer/writers/transfers.h"

#include <fmt/format.h>

#include <cmath>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/transfer_fields.h"
#include "engine/engine.h"

namespace transfers {
namespace {

using db::RefusalFields;
using db::WriteError;
using db::WriteResult;

WriteError invalid(std::string_view message, RefusalFields about = {}) {
  return WriteError::invalid(std::string(message), std::move(about));
}

// What a refusal of the transfer form is about: its rule and the field it
// stands under, the transfer being the record the sentence speaks of. The
// page words each from these (frontend/src/api/errors.ts).
RefusalFields about_transfer(std::string_view rule, std::string_view field, nlohmann::json figures = {}) {
  // The default argument is a JSON null, so it is turned into an empty object here and a refusal
  // without figures still carries an object.
  return {std::string(rule), std::string(field), "transfer",
          figures.is_null() ? nlohmann::json::object() : std::move(figures)};
}

using fields::int_field;
using fields::number_field;
using fields::string_field;

// Label, end month and notes: a text that is blank counts as not given, but
// a text with content is kept exactly as typed.
std::optional<std::string> non_blank_field(const nlohmann::json& body, const char* key) {
  auto s = string_field(body, key);
  // Trimming serves only the test for blankness: "  " counts as not given, while " Rent " is
  // returned with its spaces.
  if (!s || db::trim_white_space(*s).empty()) return std::nullopt;
  return s;
}

// Shown to the user when a monthly transfer names a card or a credit line;
// the front end matches it word for word.
constexpr std::string_view kMonthlyNeedsCashAccounts =
    "A monthly transfer moves money between checking, savings, investment or other accounts. To pay a card every "
    "month, use its payment on the Bills page.";

// Applies the rules of a monthly transfer and changes `t` in place: it drops the amount in "above"
// mode and stores the parsed end month. `t.start_month` must already be parsed, because the end
// month is compared with it as text; validate_transfer sees to that before calling.
WriteResult<void> check_monthly(const TransferAccount& from, const TransferAccount& to, TransferInput& t) {
  if (!is_cash_account_type(from.type) || !is_cash_account_type(to.type)) {
    return std::unexpected(
        invalid(kMonthlyNeedsCashAccounts, about_transfer("monthly_needs_cash_accounts", "frequency")));
  }
  if (t.amount_mode == "fixed") {
    // Written as !(x > 0) rather than x <= 0 so that a NaN, which fails every comparison, is
    // refused as well. The other amount tests here use the same form.
    if (!t.amount || !(*t.amount > 0)) {
      return std::unexpected(invalid("Type the amount to move each month (more than $0).",
                                     about_transfer("above_zero", "amount", {{"each_month", true}})));
    }
    // The floor is optional in "fixed" mode: none at all and exactly $0 both pass, and only a
    // negative one is refused.
    if (t.keep_at_least && *t.keep_at_least < 0)
      return std::unexpected(
          invalid("Keep at least can't be less than $0.", about_transfer("negative", "keep_at_least")));
  } else if (t.amount_mode == "above") {
    // Here the floor decides how much moves, so it must be given. $0 is accepted and means that
    // nothing has to stay behind.
    if (!t.keep_at_least || !(*t.keep_at_least >= 0)) {
      // A floor not given is a field the mode requires, answered bare as
      // every door answers a field not given; one below $0 is the form's.
      WriteError error = WriteError::invalid(
          fmt::format("Type the amount that stays in {}. Everything above it moves.", from.name),
          about_transfer(t.keep_at_least ? "negative" : "required", "keep_at_least", {{"account", from.name}}));
      // Set only when the floor was absent. A floor of -5 was given, so it stays an ordinary
      // refusal under the "negative" rule.
      error.field_refusal = !t.keep_at_least;
      return std::unexpected(std::move(error));
    }
    // An amount left over from "fixed" mode would otherwise be stored beside a mode that does not
    // use it; cleared, it is also left out of the later size check.
    t.amount.reset();
  } else {
    return std::unexpected(invalid("Choose how much to move.", about_transfer("choice", "amount_mode")));
  }
  // No total means no cap. A total of 0 is refused rather than read as "no cap", so the two can't
  // be confused.
  if (t.stop_after_total && !(*t.stop_after_total > 0)) {
    return std::unexpected(invalid("The total to move must be more than $0, or leave it empty.",
                                   about_transfer("above_zero", "stop_after_total")));
  }
  if (t.end_month) {
    auto end = db::parse_month(*t.end_month, "end_month");
    if (!end) return std::unexpected(end.error());
    // Both months are in parsed form, so comparing the text compares the dates: "2025-03-01" comes
    // before "2025-04-01". An end equal to the start passes and gives a range of one month.
    if (*end < t.start_month) {
      return std::unexpected(
          invalid("The end month can't be before the start month.", about_transfer("end_before_start", "end_month")));
    }
    t.end_month = std::move(*end);
  }
  return {};
}

// Writes M - S into `moved_before` when the completions say no more than the
// user, else takes the excess off the latest completions.
WriteResult<void> set_moved_so_far(sqlite::Connection& conn, std::int64_t id, double moved) {
  if (moved < 0)
    return std::unexpected(invalid("Moved so far can't be less than $0.", about_transfer("negative", "moved_so_far")));
  // The size is checked before anything is written, and the refusal names "moved_so_far" as its
  // field.
  if (auto ok = check_transfer_amounts({{"moved_so_far", moved}}); !ok) return ok;
  auto completed = moved_by_completions(conn, id);
  if (!completed) return std::unexpected(completed.error());
  // The completions stay as they are and the rest goes to moved_before. With completions of 250
  // and a total of 300, moved_before becomes 50; with a total of exactly 250 it becomes 0.
  if (moved >= *completed) {
    return db::from_sqlite(
        conn.execute("UPDATE transfers SET moved_before = ?1 WHERE id = ?2", {moved - *completed, id}));
  }
  // The completions alone already exceed the wanted total, so nothing may remain in moved_before;
  // any value left there would be added on top again by get_transfer.
  if (auto r = db::from_sqlite(conn.execute("UPDATE transfers SET moved_before = 0 WHERE id = ?1", {id})); !r) return r;
  // The rows are gathered into a vector first, so the updates below don't change the table while a
  // query is still stepping through it.
  auto rows = collect_completion_rows(conn, id);
  if (!rows) return std::unexpected(rows.error());
  // Say the completions are 100, 100 and 50 from oldest to latest, and the wanted total is 120.
  // The excess is 130: the latest row gives 50 and becomes 0, the one before gives 80 and becomes
  // 20, and the oldest keeps 100. The sum is then 120.
  double excess = *completed - moved;
  for (const auto& row : *rows) {
    if (!(excess > 0)) break;
    const double take = std::min(row.amount, excess);
    // A row that gives up its whole amount is set to 0 and not deleted, so the month keeps its
    // completion.
    if (auto r = db::from_sqlite(conn.execute("UPDATE event_completions SET amount = ?1 WHERE rowid = ?2",
                                              {engine::round2(row.amount - take), row.rowid}));
        !r) {
      return r;
    }
    excess -= take;
  }
  return {};
}

}  // namespace

// Turns the body into a TransferInput without touching the database. Only the two accounts and the
// start month are required here, and they are asked for in that order, so a body lacking several
// gets the refusal for the first. A body that is not an object is answered as if the From account
// were missing.
WriteResult<TransferInput> read_transfer_input(const nlohmann::json& body) {
  const RefusalFields no_from{"required", "from_account_id"};
  if (!body.is_object()) return std::unexpected(invalid("Choose the account the money comes from.", no_from));
  TransferInput t;
  t.label = non_blank_field(body, "label");
  auto from = int_field(body, "from_account_id");
  if (!from) return std::unexpected(invalid("Choose the account the money comes from.", no_from));
  t.from_account_id = *from;
  auto to = int_field(body, "to_account_id");
  if (!to) return std::unexpected(invalid("Choose the account the money goes to.", {"required", "to_account_id"}));
  t.to_account_id = *to;
  // The defaults stand in for a missing or non-text field only. An unknown text such as "weekly"
  // passes through here and is refused by validate_transfer.
  t.frequency = string_field(body, "frequency").value_or("once");
  t.amount_mode = string_field(body, "amount_mode").value_or("fixed");
  // An amount sent as text, such as "50", counts as not given. Whether the amount is needed
  // depends on the frequency and mode, so that is decided later in validation.
  t.amount = number_field(body, "amount");
  t.keep_at_least = number_field(body, "keep_at_least");
  auto start = string_field(body, "start_month");
  if (!start) return std::unexpected(invalid("Choose a month.", {"required", "start_month"}));
  // Still the text as sent; validate_transfer parses it and replaces it with the stored form.
  t.start_month = std::move(*start);
  t.end_month = non_blank_field(body, "end_month");
  t.stop_after_total = number_field(body, "stop_after_total");
  t.notes = non_blank_field(body, "notes");
  t.sandbox_session_id = int_field(body, "sandbox_session_id");
  return t;
}

// Stops at the first amount that is too large and names its key as the refused field, so the order
// of the list decides which one the user hears about. The changes of a transfer use it too, under
// the key "value".
WriteResult<void> check_transfer_amounts(std::initializer_list<TransferAmount> amounts) {
  for (const auto& [key, value] : amounts) {
    if (!db::check_amount_size({value})) {
      return std::unexpected(invalid("That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.",
                                     about_transfer("too_large", key, {{"largest", db::kLargestAmount}})));
    }
  }
  return {};
}

// Decides which accounts a monthly transfer may use, at both ends. A one-time transfer is not held
// to this list, so it can still name a card.
bool is_cash_account_type(std::string_view type) {
  return type == "checking" || type == "savings" || type == "investment" || type == "other";
}

// Reads what validation needs to know of one account. `key` does not affect the query; it is the
// field a refusal points at, so the same function serves From and To. A closed account is returned
// with `active` false, not refused, and the caller decides.
WriteResult<TransferAccount> account_info(sqlite::Connection& conn, std::int64_t account_id, std::string_view key) {
  auto stmt = db::from_sqlite(conn.prepare("SELECT name, type, is_active FROM accounts WHERE id = ?1"));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = db::from_sqlite(stmt->bind_all({account_id})); !b) return std::unexpected(b.error());
  auto more = db::from_sqlite(stmt->step());
  if (!more) return std::unexpected(more.error());
  // No row means the id names no account, which is a refusal the user can act on; failures of the
  // database itself are passed on unchanged above and below.
  if (!*more) {
    return std::unexpected(invalid("That account no longer exists. Choose another one.",
                                   {"not_found", std::string(key), "account", {{"id", account_id}}}));
  }
  auto name = db::from_sqlite(stmt->get_text(0));
  if (!name) return std::unexpected(name.error());
  auto type = db::from_sqlite(stmt->get_text(1));
  if (!type) return std::unexpected(type.error());
  auto active = db::from_sqlite(stmt->get_int(2));
  if (!active) return std::unexpected(active.error());
  return TransferAccount{std::move(*name), std::move(*type), *active != 0};
}

// A missing session is answered with false and not with an error, so the caller words the refusal;
// an error here means the query failed.
WriteResult<bool> sandbox_exists(sqlite::Connection& conn, std::int64_t sandbox_id) {
  auto found =
      db::from_sqlite(conn.query_int("SELECT EXISTS(SELECT 1 FROM sandbox_sessions WHERE id = ?1)", {sandbox_id}));
  if (!found) return std::unexpected(found.error());
  return *found != 0;
}

// Checks a transfer against the database and returns it in the form to store. The order matters:
// the start month is parsed before check_monthly compares the end month with it, and fields the
// mode doesn't use are cleared before the size check, so a huge leftover floor can't refuse a
// one-time transfer.
WriteResult<TransferInput> validate_transfer(sqlite::Connection& conn, TransferInput t) {
  if (t.from_account_id == t.to_account_id) {
    return std::unexpected(invalid("From and To must be two different accounts.",
                                   {"same_account", "to_account_id", "account", {{"id", t.to_account_id}}}));
  }
  auto from = account_info(conn, t.from_account_id, "from_account_id");
  if (!from) return std::unexpected(from.error());
  auto to = account_info(conn, t.to_account_id, "to_account_id");
  if (!to) return std::unexpected(to.error());
  if (!from->active || !to->active) {
    // When both accounts are closed, the From account is the one named.
    const bool from_closed = !from->active;
    return std::unexpected(invalid("One of these accounts is closed. Choose an open account.",
                                   {"closed",
                                    from_closed ? "from_account_id" : "to_account_id",
                                    "account",
                                    {{"id", from_closed ? t.from_account_id : t.to_account_id}}}));
  }
  auto start = db::parse_month(t.start_month, "start_month");
  if (!start) return std::unexpected(start.error());
  t.start_month = std::move(*start);

  if (t.frequency == "once") {
    // A one-time transfer accepts only the "fixed" mode, so "above" is refused here even when an
    // amount was sent.
    if (t.amount_mode != "fixed" || !t.amount || !(*t.amount > 0)) {
      return std::unexpected(invalid("Type the amount to move (more than $0).",
                                     about_transfer("above_zero", "amount", {{"each_month", false}})));
    }
    // A one-time move has no floor, no cap and no range of months, whatever
    // the form still held from a monthly draft.
    t.keep_at_least.reset();
    t.stop_after_total.reset();
    // The range becomes the single start month, replacing any end month that was sent; that is why
    // a sent end month is never parsed for a one-time transfer.
    t.end_month = t.start_month;
  } else if (t.frequency == "monthly") {
    if (auto ok = check_monthly(*from, *to, t); !ok) return std::unexpected(ok.error());
  } else {
    return std::unexpected(invalid("Choose how often: once or every month.", about_transfer("choice", "frequency")));
  }
  if (auto ok = check_transfer_amounts(
          {{"amount", t.amount}, {"keep_at_least", t.keep_at_least}, {"stop_after_total", t.stop_after_total}});
      !ok) {
    return std::unexpected(ok.error());
  }

  // Without a session id the transfer is a live one and there is nothing to look up.
  if (t.sandbox_session_id) {
    auto exists = sandbox_exists(conn, *t.sandbox_session_id);
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) {
      return std::unexpected(
          invalid("That Zareruz scenario no longer exists.",
                  {"not_found", "sandbox_session_id", "sandbox_session", {{"id", *t.sandbox_session_id}}}));
    }
  }
  // A transfer without a label is named after its destination, for example "To Savings".
  // get_transfer reads the label as required text, so a label has to be stored.
  if (!t.label) t.label = "To " + to->name;
  return t;
}

namespace {

// The values of the columns an insert and an update both write, ?1 to ?11
// of each statement.
std::vector<sqlite::Value> transfer_values(const TransferInput& t) {
  // The order is the contract: position n here is ?n in both statements, so a new column must be
  // added at the same place in this list and in the two SQL texts. The callers append ?12
  // themselves, the session for an insert and the id for an update.
  return {sqlite::optional_text(t.label),
          t.from_account_id,
          t.to_account_id,
          t.frequency,
          t.amount_mode,
          sqlite::optional_float(t.amount),
          sqlite::optional_float(t.keep_at_least),
          t.start_month,
          sqlite::optional_text(t.end_month),
          sqlite::optional_float(t.stop_after_total),
          sqlite::optional_text(t.notes)};
}

}  // namespace

WriteResult<std::int64_t> create_transfer(sqlite::Connection& conn, TransferInput input) {
  auto t = validate_transfer(conn, std::move(input));
  if (!t) return std::unexpected(t.error());
  auto params = transfer_values(*t);
  params.push_back(sqlite::optional_int(t->sandbox_session_id));
  // moved_before is not among the columns, so a new transfer starts with the table's default for
  // it.
  auto inserted = db::from_sqlite(conn.execute(
      "INSERT INTO transfers (label, from_account_id, to_account_id, frequency, amount_mode, amount, keep_at_least, "
      "start_month, end_month, stop_after_total, notes, sandbox_session_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
      "?9, ?10, ?11, ?12)",
      params));
  if (!inserted) return std::unexpected(inserted.error());
  // Must be read before anything else is inserted on this connection, since it reports the latest
  // insert.
  return conn.last_insert_rowid();
}

// Sums the amounts completed for one transfer. SUM over no rows gives NULL, which COALESCE turns
// into 0, so a transfer without completions, or an id that doesn't exist, yields 0 and not an
// error.
WriteResult<double> moved_by_completions(sqlite::Connection& conn, std::int64_t id) {
  auto stmt = db::from_sqlite(
      conn.prepare("SELECT COALESCE(SUM(amount), 0) FROM event_completions WHERE event_type = 'transfer' AND "
                   "event_id = ?1 AND amount IS NOT NULL"));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = db::from_sqlite(stmt->bind_all({id})); !b) return std::unexpected(b.error());
  auto more = db::from_sqlite(stmt->step());
  if (!more) return std::unexpected(more.error());
  // An aggregate without GROUP BY yields one row even for an empty table, so getting none is
  // treated as a database error.
  if (!*more) return std::unexpected(WriteError::sqlite(sqlite::no_rows_error()));
  return db::from_sqlite(stmt->get_float(0));
}

// Reads by position, so the query must select rowid first and amount second, as
// collect_completion_rows does.
sqlite::Result<CompletionRow> transfer_completion_row(const sqlite::Statement& row) {
  auto rowid = row.get_int(0);
  if (!rowid) return std::unexpected(rowid.error());
  auto amount = row.get_float(1);
  if (!amount) return std::unexpected(amount.error());
  return CompletionRow{*rowid, *amount};
}

// Returns the completions latest month first, the order in which set_moved_so_far takes an excess
// off. Those without an amount are left out, as they are from the sum, so reducing the total never
// writes to them.
WriteResult<std::vector<CompletionRow>> collect_completion_rows(sqlite::Connection& conn, std::int64_t id) {
  auto stmt = db::from_sqlite(
      conn.prepare("SELECT rowid, amount FROM event_completions WHERE event_type = 'transfer' AND event_id = ?1 AND "
                   "amount IS NOT NULL ORDER BY month DESC"));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = db::from_sqlite(stmt->bind_all({id})); !b) return std::unexpected(b.error());
  std::vector<CompletionRow> rows;
  while (true) {
    auto more = db::from_sqlite(stmt->step());
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto row = db::from_sqlite(transfer_completion_row(*stmt));
    if (!row) return std::unexpected(row.error());
    rows.push_back(*row);
  }
  return rows;
}

WriteResult<nlohmann::json> get_transfer(sqlite::Connection& conn, std::int64_t id) {
  // This gives 0 for an unknown id, so it is the read of the transfer's row below that decides
  // whether the id is not found.
  auto completed = moved_by_completions(conn, id);
  if (!completed) return std::unexpected(completed.error());
  // Every column is read with its type, so a damaged row is reported as the
  // database error it is rather than answered with made-up values.
  using loader::ColumnRead;
  auto record = db::read_first_row(
      conn,
      "SELECT id, label, from_account_id, to_account_id, frequency, amount_mode, amount, keep_at_least, start_month, "
      "end_month, stop_after_total, moved_before, notes, sandbox_session_id, created_at FROM transfers WHERE id = ?1",
      {id},
      {{"id", ColumnRead::Int},
       {"label", ColumnRead::Text},
       {"from_account_id", ColumnRead::Int},
       {"to_account_id", ColumnRead::Int},
       {"frequency", ColumnRead::Text},
       {"amount_mode", ColumnRead::Text},
       {"amount", ColumnRead::OptionalNumber},
       {"keep_at_least", ColumnRead::OptionalNumber},
       {"start_month", ColumnRead::Text},
       {"end_month", ColumnRead::OptionalText},
       {"stop_after_total", ColumnRead::OptionalNumber},
       {"moved_before", ColumnRead::Number},
       {"notes", ColumnRead::OptionalText},
       {"sandbox_session_id", ColumnRead::OptionalInt},
       {"created_at", ColumnRead::Text}});
  if (!record) return std::unexpected(record.error());
  if (!*record) return std::unexpected(db::not_found(db::RowKind::Transfer, id));
  nlohmann::json out = std::move(**record);
  // What was moved before the completions were kept, plus what they hold;
  // null when it is not a finite number.
  const nlohmann::json moved_before = std::move(out["moved_before"]);
  out.erase("moved_before");
  // With 50 in moved_before and 250 in completions the answer is 300. NAN only marks the case
  // without a usable number, which the next line turns into null, since JSON has no NaN.
  const double moved = moved_before.is_number() ? engine::round2(moved_before.get<double>() + *completed) : NAN;
  out["moved_so_far"] = std::isfinite(moved) ? nlohmann::json(moved) : nlohmann::json(nullptr);
  return out;
}

WriteResult<void> apply_transfer_update(sqlite::Connection& conn, std::int64_t id, TransferInput input,
                                        std::optional<double> moved_so_far) {
  // An UPDATE that matches no row still succeeds, so the id is checked first. An unknown id is
  // therefore reported as not found before any complaint about the form.
  if (auto existing = get_transfer(conn, id); !existing) return std::unexpected(existing.error());
  auto t = validate_transfer(conn, std::move(input));
  if (!t) return std::unexpected(t.error());
  // The sandbox session is not among the columns: a transfer stays where it
  // was made, live or in its session.
  auto params = transfer_values(*t);
  params.emplace_back(id);
  auto updated = db::from_sqlite(conn.execute(
      "UPDATE transfers SET label = ?1, from_account_id = ?2, to_account_id = ?3, frequency = ?4, amount_mode = ?5, "
      "amount = ?6, keep_at_least = ?7, start_month = ?8, end_month = ?9, stop_after_total = ?10, notes = ?11 WHERE "
      "id = ?12",
      params));
  if (!updated) return updated;
  // Left out, the total is not touched: both moved_before and the completions keep their values.
  if (moved_so_far) {
    if (auto r = set_moved_so_far(conn, id, *moved_so_far); !r) return r;
  }
  // A one-time transfer moves its full amount, so live changes of its amount or floor no longer
  // apply; set_transfer_change refuses to add a "keep" or "amount" change to such a transfer.
  if (t->frequency == "once") {
    return db::from_sqlite(
        conn.execute("DELETE FROM transfer_changes WHERE transfer_id = ?1 AND kind IN ('amount', 'keep') AND "
                     "sandbox_session_id IS NULL",
                     {id}));
  }
  // In "above" mode there is no set amount left to change. Changes of the floor stay, because the
  // floor is what this mode works from.
  if (t->amount_mode == "above") {
    return db::from_sqlite(
        conn.execute("DELETE FROM transfer_changes WHERE transfer_id = ?1 AND kind = 'amount'", {id}));
  }
  return {};
}

WriteResult<nlohmann::json> add_transfer(sqlite::Connection& conn, TransferInput input) {
  return db::in_write_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    auto id = create_transfer(conn, std::move(input));
    if (!id) return std::unexpected(id.error());
    // The answer is read back from the table, so the caller sees what was stored, such as the
    // default label and the parsed months, and not what was sent.
    return get_transfer(conn, *id);
  });
}

WriteResult<nlohmann::json> update_transfer(sqlite::Connection& conn, std::int64_t id, TransferInput input,
                                            std::optional<double> moved_so_far) {
  // The update, the correction of the moved total and the removal of outdated changes are separate
  // statements, so they share one transaction, along with the read of the answer.
  return db::in_write_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto r = apply_transfer_update(conn, id, std::move(input), moved_so_far); !r) return std::unexpected(r.error());
    return get_transfer(conn, id);
  });
}

WriteResult<void> delete_transfer(sqlite::Connection& conn, std::int64_t id) {
  return db::in_write_transaction(conn, [&]() -> WriteResult<void> {
    // As with an update, deleting a row that isn't there would succeed silently; this read makes
    // an unknown id a not-found error.
    if (auto existing = get_transfer(conn, id); !existing) return std::unexpected(existing.error());
    // Completions carry no foreign key; only the transfer's own kind goes, a
    // bill that happens to share the id keeps its marks.
    if (auto r = db::from_sqlite(
            conn.execute("DELETE FROM event_completions WHERE event_type = 'transfer' AND event_id = ?1", {id}));
        !r) {
      return r;
    }
    return db::from_sqlite(conn.execute("DELETE FROM transfers WHERE id = ?1", {id}));
  });
}

}  // namespace transfers
