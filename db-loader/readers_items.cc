// Readers of completions, one-time items, transfers with their changes, the
// transfer sums, the default account and a month's spending.
#include <fmt/format.h>

#include "db-loader/read_util.h"
#include "db-loader/readers.h"

namespace loader {

using engine::Id;

// Bounds a stored occurrence to 0..5: -1 becomes 0, 3 stays 3 and 7 becomes 5. Both limits are
// tested on the 64-bit value before the cast, because casting first would wrap and turn a stored
// 256 into 0 instead of 5.
std::uint8_t clamp_occurrence(std::int64_t stored) {
  if (stored <= 0) return 0;
  if (stored >= 5) return 5;
  return static_cast<std::uint8_t>(stored);
}

// Gives the SQL expression for the fourth column of read_completions. A table without the column
// gets the literal 0 in place of the probe's NULL, since that column is read there with the
// non-optional get_int; its rows then count as occurrence 0.
std::string completion_occurrence_column(sqlite::Connection& conn) {
  return probe_column(conn, "event_completions", "occurrence") == "NULL" ? "0" : "occurrence";
}

// Turns the completion rows into keys for lookup. Clamping can make two rows equal: occurrences 5
// and 7 of the same event and month both give a key with occurrence 5.
LoadResult<engine::CompletionSet> read_completions(sqlite::Connection& conn) {
  LOADER_TRY(st, conn.prepare(fmt::format("SELECT event_type, event_id, month, {} FROM event_completions",
                                          completion_occurrence_column(conn))));
  // One pass over the rows: the keys are built as they are read. A column
  // that cannot be read fails the load whatever row it is in, before any
  // month that does not parse, so the first bad month is kept until the end.
  std::vector<engine::CompletionKey> keys;
  std::optional<LoaderError> bad_month;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    // The views are used up within this turn of the loop, before the next step moves the statement
    // on, so neither text needs a copy.
    LOADER_TRY(type_text, st.get_text_view(0));
    LOADER_TRY(id, st.get_int(1));
    LOADER_TRY(month_text, st.get_text_view(2));
    LOADER_TRY(occurrence, st.get_int(3));
    // The row's columns have been read by now and only the parsing is skipped. With a bad month in
    // row 2 and an unreadable column in row 5, the load reports row 5.
    if (bad_month) continue;
    auto month = engine::parse_date(month_text);
    if (!month) {
      bad_month = LoaderError::month_parse(month.error());
      continue;
    }
    // The month is parsed before the type is looked at, so a bad month fails the load even on a
    // row whose type is unknown. With a good month such a row is passed over without an error, for
    // example one typed 'Bill' with a capital.
    auto type = engine::event_type_of(type_text);
    if (!type) continue;
    keys.push_back(engine::CompletionKey{*type, id, *month, clamp_occurrence(occurrence)});
  }
  if (bad_month) return std::unexpected(std::move(*bad_month));
  return engine::CompletionSet(std::move(keys));
}

namespace {

// Shared by the two one-time tables. The statement must take one parameter, the sandbox, and
// select id, label, amount, month and account in that order. Rows are all read before a date is
// parsed, so an unreadable column in a late row is reported ahead of a bad date in an early one.
LoadResult<std::vector<engine::OneTimeItem>> read_one_time(sqlite::Connection& conn, std::string_view sql,
                                                           Sandbox sandbox) {
  LOADER_TRY(st, prepare_bound(conn, sql, {sandbox_value(sandbox)}));
  std::vector<std::pair<engine::OneTimeItem, std::string>> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(label, st.get_optional_text(1));
    LOADER_TRY(amount, st.get_float(2));
    LOADER_TRY(month, st.get_text(3));
    LOADER_TRY(account, st.get_optional_int(4));
    engine::OneTimeItem item;
    item.id = id;
    item.label = std::move(label);
    item.amount = amount;
    item.account_id = account;
    raw.emplace_back(std::move(item), std::move(month));
  }
  std::vector<engine::OneTimeItem> out;
  out.reserve(raw.size());
  // Items keep the order of the statement. The first date that does not parse ends the read, and
  // the items built so far are discarded with it.
  for (auto& [item, month] : raw) {
    LOADER_TRY(d, parse_stored_date(month));
    item.planned_month = d;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

// The first sort key is 0 for a live row and 1 for a session's, so live items come first whatever
// their ids: live 1 and 3 with the session's 2 come out as 1, 3, 2.
LoadResult<std::vector<engine::OneTimeItem>> read_one_time_income(sqlite::Connection& conn, Sandbox sandbox) {
  return read_one_time(conn,
                       "SELECT id, label, amount, planned_month, deposit_account_id FROM one_time_income "
                       "WHERE sandbox_session_id IS NULL OR sandbox_session_id = ? "
                       "ORDER BY sandbox_session_id IS NOT NULL, id",
                       sandbox);
}

// Same filter and order as the income side; here the account that ends up in account_id is the one
// the expense is paid from.
LoadResult<std::vector<engine::OneTimeItem>> read_one_time_expenses(sqlite::Connection& conn, Sandbox sandbox) {
  return read_one_time(conn,
                       "SELECT id, label, amount, planned_month, pay_from_account_id FROM one_time_expenses "
                       "WHERE sandbox_session_id IS NULL OR sandbox_session_id = ? "
                       "ORDER BY sandbox_session_id IS NOT NULL, id",
                       sandbox);
}

namespace {

// A change as stored, with month and kind still as text until all rows have been read. The plan
// readers have a different struct of the same name, each in an unnamed namespace, so the two
// source files must stay separate translation units.
struct RawChange {
  engine::TransferChange c;
  Id transfer_id = 0;
  std::string month;
  std::string kind;
};

// A transfer whose typed fields are already filled, next to the texts that read_transfers
// interprets in its second pass.
struct RawTransfer {
  engine::Transfer t;
  std::string frequency;
  std::string amount_mode;
  std::string start_month;
  std::optional<std::string> end_month;
};

// Stored kind texts and their codes; the schema's CHECK admits only these.
std::optional<engine::TransferChangeKind> transfer_change_kind(std::string_view kind) {
  // The match is exact and case-sensitive: 'Amount' yields no kind, and read_transfer_changes
  // turns that into an error instead of skipping the row.
  if (kind == "amount") return engine::TransferChangeKind::Amount;
  if (kind == "keep") return engine::TransferChangeKind::Keep;
  if (kind == "pause") return engine::TransferChangeKind::Pause;
  if (kind == "ends") return engine::TransferChangeKind::Ends;
  return std::nullopt;
}

// Groups the changes by transfer id. Rows are appended in the order of the statement, so each list
// is sorted by month without a further sort, and a month's sandbox changes follow its live ones.
LoadResult<std::map<Id, std::vector<engine::TransferChange>>> read_transfer_changes(sqlite::Connection& conn,
                                                                                    Sandbox sandbox) {
  // Live changes before sandbox changes of the same month: the engine lets
  // the last applicable change win, so the sandbox's overrides the live one.
  LOADER_TRY(st, prepare_bound(conn,
                               "SELECT id, transfer_id, effective_month, kind, value, one_month, sandbox_session_id "
                               "FROM transfer_changes WHERE sandbox_session_id IS NULL OR sandbox_session_id = ?1 "
                               "ORDER BY effective_month, sandbox_session_id IS NOT NULL, id",
                               {sandbox_value(sandbox)}));
  std::vector<RawChange> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    RawChange r;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(transfer, st.get_int(1));
    LOADER_TRY(month, st.get_text(2));
    LOADER_TRY(kind, st.get_text(3));
    LOADER_TRY(value, st.get_optional_float(4));
    LOADER_TRY(one_month, st.get_int(5));
    LOADER_TRY(session, st.get_optional_int(6));
    r.c.id = id;
    r.c.value = value;
    r.c.one_month = one_month != 0;
    // The filter admits live rows and those of the requested session, so a non-null session here
    // can only be the requested one.
    r.c.in_sandbox = session.has_value();
    r.transfer_id = transfer;
    r.month = std::move(month);
    r.kind = std::move(kind);
    raw.push_back(std::move(r));
  }
  std::map<Id, std::vector<engine::TransferChange>> out;
  for (auto& r : raw) {
    // Within a row the kind is judged before the month, so a row bad in both reports its kind.
    auto kind = transfer_change_kind(r.kind);
    if (!kind) return std::unexpected(LoaderError::month_parse(fmt::format("unknown transfer change kind {}", r.kind)));
    r.c.kind = *kind;
    LOADER_TRY(month, parse_stored_date(r.month));
    r.c.effective_month = month;
    out[r.transfer_id].push_back(r.c);
  }
  return out;
}

}  // namespace

// Reads in three stages: the transfer rows, then their changes, then the dates of the transfers. A
// failure in the changes is therefore reported before a bad start or end month of a transfer. Live
// and session transfers are mixed in id order.
LoadResult<std::vector<engine::Transfer>> read_transfers(sqlite::Connection& conn, Sandbox sandbox) {
  LOADER_TRY(st, prepare_bound(conn,
                               "SELECT id, label, from_account_id, to_account_id, frequency, amount_mode, amount, "
                               "keep_at_least, start_month, end_month, stop_after_total, moved_before, "
                               "sandbox_session_id FROM transfers "
                               "WHERE sandbox_session_id IS NULL OR sandbox_session_id = ?1 ORDER BY id",
                               {sandbox_value(sandbox)}));
  std::vector<RawTransfer> raw;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    RawTransfer r;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(label, st.get_optional_text(1));
    LOADER_TRY(from, st.get_int(2));
    LOADER_TRY(to, st.get_int(3));
    LOADER_TRY(frequency, st.get_text(4));
    LOADER_TRY(mode, st.get_text(5));
    LOADER_TRY(amount, st.get_optional_float(6));
    LOADER_TRY(keep, st.get_optional_float(7));
    LOADER_TRY(start, st.get_text(8));
    LOADER_TRY(end, st.get_optional_text(9));
    LOADER_TRY(stop, st.get_optional_float(10));
    LOADER_TRY(moved_before, st.get_float(11));
    LOADER_TRY(session, st.get_optional_int(12));
    r.t.id = id;
    r.t.label = std::move(label);
    r.t.from_account_id = from;
    r.t.to_account_id = to;
    r.t.amount = amount;
    r.t.keep_at_least = keep;
    r.t.stop_after_total = stop;
    r.t.moved_before = moved_before;
    r.t.in_sandbox = session.has_value();
    r.frequency = std::move(frequency);
    r.amount_mode = std::move(mode);
    r.start_month = std::move(start);
    r.end_month = std::move(end);
    raw.push_back(std::move(r));
  }
  // One query serves all the transfers; the lists are handed out by id below.
  LOADER_TRY(changes, read_transfer_changes(conn, sandbox));
  std::vector<engine::Transfer> out;
  out.reserve(raw.size());
  for (auto& r : raw) {
    // Both texts become flags by exact comparison: 'monthly' leaves is_once false and 'fixed'
    // leaves is_above false.
    r.t.is_once = r.frequency == "once";
    r.t.is_above = r.amount_mode == "above";
    LOADER_TRY(start, parse_stored_date(r.start_month));
    LOADER_TRY(end, parse_optional_date(r.end_month));
    r.t.start_month = start;
    r.t.end_month = end;
    // Changes of a transfer that was not read (another sandbox's) are left
    // behind in the map and dropped.
    if (auto it = changes.find(r.t.id); it != changes.end()) r.t.changes = std::move(it->second);
    out.push_back(std::move(r.t));
  }
  return out;
}

namespace {

// Runs a grouped statement whose first column is an id and whose second is a number that is not
// NULL. The callers see to the second part in SQL, one by filtering out NULL amounts and the other
// with COALESCE. No rows give an empty map.
LoadResult<std::map<Id, double>> read_id_sums(sqlite::Connection& conn, std::string_view sql,
                                              const std::vector<sqlite::Value>& params) {
  LOADER_TRY(st, prepare_bound(conn, sql, params));
  std::map<Id, double> out;
  while (true) {
    LOADER_TRY(row, st.step());
    if (!row) break;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(sum, st.get_float(1));
    out.insert_or_assign(id, sum);
  }
  return out;
}

}  // namespace

// Adds up the recorded amounts over all months: 40 and 60.5 for one transfer give 100.5. A
// transfer whose completions carry no amount is absent from the map, not present with 0.
LoadResult<std::map<Id, double>> read_transfer_completion_sums(sqlite::Connection& conn) {
  return read_id_sums(conn,
                      "SELECT event_id, SUM(amount) FROM event_completions WHERE event_type = 'transfer' AND "
                      "amount IS NOT NULL GROUP BY event_id",
                      {});
}

// With several settings rows the lowest id decides. An empty table and a NULL column both come
// back as no account, not as an error.
LoadResult<std::optional<Id>> read_default_account_id(sqlite::Connection& conn) {
  LOADER_TRY(st, conn.prepare("SELECT default_account_id FROM user_settings ORDER BY id LIMIT 1"));
  LOADER_TRY(row, st.step());
  if (!row) return std::optional<Id>{};
  LOADER_TRY(id, st.get_optional_int(0));
  return id;
}

// Any day of the month may be passed: for 20 March 2024, entries of 120 and 30 stored on
// 2024-03-01 give 150. A bill without entries in the month is absent, while one whose amounts are
// all NULL is present with 0.0.
LoadResult<std::map<Id, double>> read_spending_sums(sqlite::Connection& conn, engine::Date month) {
  // A plain text match: only entries stored on the first of the month count.
  return read_id_sums(conn,
                      "SELECT bill_id, COALESCE(SUM(amount), 0.0) FROM spending_entries WHERE month = ? "
                      "GROUP BY bill_id",
                      {engine::month_text(month)});
}

}  // namespace loader
