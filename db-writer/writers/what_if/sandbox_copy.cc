// duplicate_sandbox: a new session that projects like its source.
//
// Every row the source session holds, and every row that hangs off one of
// its own items, is copied whole: the copy reads each table's own columns
// (`pragma_table_info`), so a column added to a table later is copied with
// no change here. Only three things differ in a copy: its id, its session
// (the source's becomes the copy's; another session's or none stays), and a
// reference to one of the source's own items, which names that item's copy
// (a change, a schedule entry, a one-month or seasonal amount, a tick, a
// linked one-time income); a reference to a live item or to another
// session's keeps its id. The source is unchanged.
//
// Not copied: a chart that shows the session (`chart_configurations` only
// points at it and lets go when it is deleted) and a card's statement record
// (`cc_cycle_snapshots`, the account's, one per closing date).
#include <fmt/format.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/what_if/sandboxes.h"

namespace sandboxes {
namespace {

using db::WriteError;
using db::WriteResult;
using IdMap = std::map<std::int64_t, std::int64_t>;

// A column of a copied row that may name one of the source's own items: the
// item's table is the one `kinds` gives for the row's `kind_column` text
// (or for "" when the column names one kind of item only).
struct Reference {
  std::string_view column;
  std::string_view kind_column;
  std::vector<std::pair<std::string_view, std::string_view>> kinds;
};

// One table's part of a copy: which rows (?1 the source session) and which
// of their columns to point at the copies.
struct TableCopy {
  std::string_view table;
  std::string_view rows;
  std::vector<Reference> references;
};

constexpr std::string_view kOwnBills = "bill_id IN (SELECT id FROM bills WHERE sandbox_session_id = ?1)";

// In order: an item's table comes before every table that names its items.
const std::vector<TableCopy>& copy_plan() {
  static const std::vector<TableCopy> plan = {
      {"income_streams", "sandbox_session_id = ?1", {}},
      {"bills", "sandbox_session_id = ?1", {}},
      {"transfers", "sandbox_session_id = ?1", {}},
      {"one_time_income", "sandbox_session_id = ?1", {{"income_stream_id", "", {{"", "income_streams"}}}}},
      {"one_time_expenses", "sandbox_session_id = ?1", {}},
      {"scenario_switches", "sandbox_session_id = ?1", {}},
      {"milestones", "sandbox_session_id = ?1", {}},
      // The source's changes, and every change of its own items: one made at
      // a live door (a schedule entry, a one-month amount, an income change)
      // is stored without a session but changes the session's item all the same.
      {"amount_changes",
       "sandbox_session_id = ?1 OR "
       "(item_type = 'bill' AND item_id IN (SELECT id FROM bills WHERE sandbox_session_id = ?1)) OR "
       "(item_type = 'income' AND item_id IN (SELECT id FROM income_streams WHERE sandbox_session_id = ?1))",
       {{"item_id", "item_type", {{"income", "income_streams"}, {"bill", "bills"}}}}},
      // Every change of the source's own transfers, and the source's changes
      // of live transfers; its changes of a third session's transfers belong
      // to that session's plan and stay behind.
      {"transfer_changes",
       "transfer_id IN (SELECT id FROM transfers WHERE sandbox_session_id = ?1) OR (sandbox_session_id = ?1 AND "
       "transfer_id IN (SELECT id FROM transfers WHERE sandbox_session_id IS NULL))",
       {{"transfer_id", "", {{"", "transfers"}}}}},
      {"bill_amount_schedule",
       "sandbox_session_id = ?1 OR bill_id IN (SELECT id FROM bills WHERE sandbox_session_id = ?1)",
       {{"bill_id", "", {{"", "bills"}}}}},
      {"income_adjustments",
       "sandbox_session_id = ?1 OR income_stream_id IN (SELECT id FROM income_streams WHERE sandbox_session_id = ?1)",
       {{"income_stream_id", "", {{"", "income_streams"}}}}},
      {"monthly_overrides", kOwnBills, {{"bill_id", "", {{"", "bills"}}}}},
      {"spending_entries", kOwnBills, {{"bill_id", "", {{"", "bills"}}}}},
      {"closed_account_bills", kOwnBills, {{"bill_id", "", {{"", "bills"}}}}},
      {"event_completions",
       "(event_type = 'bill' AND event_id IN (SELECT id FROM bills WHERE sandbox_session_id = ?1)) OR "
       "(event_type = 'income' AND event_id IN (SELECT id FROM income_streams WHERE sandbox_session_id = ?1)) OR "
       "(event_type = 'transfer' AND event_id IN (SELECT id FROM transfers WHERE sandbox_session_id = ?1)) OR "
       "(event_type = 'one_time_income' AND event_id IN (SELECT id FROM one_time_income WHERE sandbox_session_id = "
       "?1)) OR (event_type = 'one_time_expense' AND event_id IN (SELECT id FROM one_time_expenses WHERE "
       "sandbox_session_id = ?1))",
       {{"event_id",
         "event_type",
         {{"bill", "bills"},
          {"income", "income_streams"},
          {"transfer", "transfers"},
          {"one_time_income", "one_time_income"},
          {"one_time_expense", "one_time_expenses"}}}}},
  };
  return plan;
}

std::string sql_name(std::string_view name) { return fmt::format("\"{}\"", name); }

// The columns a copy writes: every column but the row's own id. None when
// the table is not there (one made on first use, say).
WriteResult<std::vector<std::string>> copied_columns(sqlite::Connection& conn, std::string_view table) {
  auto stmt = conn.prepare("SELECT name FROM pragma_table_info(?1) WHERE pk = 0 ORDER BY cid");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({std::string(table)}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  std::vector<std::string> out;
  while (true) {
    auto more = stmt->step();
    if (!more) return std::unexpected(WriteError::sqlite(more.error()));
    if (!*more) break;
    auto name = stmt->get_text(0);
    if (!name) return std::unexpected(WriteError::sqlite(name.error()));
    out.push_back(std::move(*name));
  }
  return out;
}

// A source row: its rowid and, per reference, the id it names and the kind
// text that says what it names.
struct SourceRow {
  std::int64_t rowid = 0;
  std::vector<std::optional<std::int64_t>> ids;
  std::vector<std::string> kinds;
};

WriteResult<std::vector<SourceRow>> source_rows(sqlite::Connection& conn, const TableCopy& part, std::int64_t source) {
  std::string select = "SELECT rowid";
  for (const auto& r : part.references) {
    select += fmt::format(", {}, {}", sql_name(r.column), r.kind_column.empty() ? "''" : sql_name(r.kind_column));
  }
  select += fmt::format(" FROM {} WHERE {} ORDER BY rowid", sql_name(part.table), part.rows);
  auto stmt = conn.prepare(select);
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({source}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  std::vector<SourceRow> out;
  while (true) {
    auto more = stmt->step();
    if (!more) return std::unexpected(WriteError::sqlite(more.error()));
    if (!*more) break;
    SourceRow row;
    auto rowid = stmt->get_int(0);
    if (!rowid) return std::unexpected(WriteError::sqlite(rowid.error()));
    row.rowid = *rowid;
    for (std::size_t i = 0; i < part.references.size(); ++i) {
      auto id = stmt->get_optional_int(static_cast<int>(1 + 2 * i));
      if (!id) return std::unexpected(WriteError::sqlite(id.error()));
      auto kind = stmt->get_text(static_cast<int>(2 + 2 * i));
      if (!kind) return std::unexpected(WriteError::sqlite(kind.error()));
      row.ids.push_back(*id);
      row.kinds.push_back(std::move(*kind));
    }
    out.push_back(std::move(row));
  }
  return out;
}

// The copy's id for what `row`'s reference `i` names, or null when that is
// not one of the source's own items (the stored id is then kept).
sqlite::Value copied_id(const Reference& ref, const SourceRow& row, std::size_t i,
                        const std::map<std::string_view, IdMap>& copies) {
  if (!row.ids[i]) return sqlite::null_value();
  for (const auto& [kind, table] : ref.kinds) {
    if (kind != row.kinds[i]) continue;
    auto items = copies.find(table);
    if (items == copies.end()) return sqlite::null_value();
    auto found = items->second.find(*row.ids[i]);
    return found == items->second.end() ? sqlite::null_value() : sqlite::Value{found->second};
  }
  return sqlite::null_value();
}

// Copies `part`'s rows of the source and answers the old rowids mapped to
// the new.
WriteResult<IdMap> copy_table(sqlite::Connection& conn, const TableCopy& part, std::int64_t source, std::int64_t copy,
                              const std::map<std::string_view, IdMap>& copies) {
  auto columns = copied_columns(conn, part.table);
  if (!columns) return std::unexpected(columns.error());
  if (columns->empty()) return IdMap{};
  auto rows = source_rows(conn, part, source);
  if (!rows) return std::unexpected(rows.error());

  // ?1 the row, ?2 the source session, ?3 the copy, ?4... the references.
  std::string names;
  std::string values;
  for (const auto& column : *columns) {
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += sql_name(column);
    std::string value = sql_name(column);
    if (column == "sandbox_session_id") {
      value = "CASE WHEN sandbox_session_id = ?2 THEN ?3 ELSE sandbox_session_id END";
    }
    for (std::size_t i = 0; i < part.references.size(); ++i) {
      if (part.references[i].column == column) value = fmt::format("COALESCE(?{}, {})", 4 + i, sql_name(column));
    }
    values += value;
  }
  auto insert = conn.prepare(
      fmt::format("INSERT INTO {0} ({1}) SELECT {2} FROM {0} WHERE rowid = ?1", sql_name(part.table), names, values));
  if (!insert) return std::unexpected(WriteError::sqlite(insert.error()));

  IdMap map;
  for (const auto& row : *rows) {
    std::vector<sqlite::Value> params = {row.rowid, source, copy};
    for (std::size_t i = 0; i < part.references.size(); ++i) {
      params.push_back(copied_id(part.references[i], row, i, copies));
    }
    if (auto r = insert->reset(); !r) return std::unexpected(WriteError::sqlite(r.error()));
    if (auto b = insert->bind_all(params); !b) return std::unexpected(WriteError::sqlite(b.error()));
    if (auto s = insert->step(); !s) return std::unexpected(WriteError::sqlite(s.error()));
    map[row.rowid] = conn.last_insert_rowid();
  }
  return map;
}

}  // namespace

db::WriteResult<nlohmann::json> duplicate_sandbox(sqlite::Connection& conn, std::int64_t source_id,
                                                  const SandboxInput& input) {
  if (auto ok = db::check_label(input.label); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto s = get_sandbox(conn, source_id); !s) return std::unexpected(s.error());
    // Nothing of the source row is copied: the copy starts unarchived, today.
    if (auto i = db::from_sqlite(
            conn.execute("INSERT INTO sandbox_sessions (label, notes, color) VALUES (?1, ?2, ?3)",
                         {input.label, sqlite::optional_text(input.notes), sqlite::optional_text(input.color)}));
        !i) {
      return std::unexpected(i.error());
    }
    const std::int64_t copy = conn.last_insert_rowid();
    std::map<std::string_view, IdMap> copies;
    for (const auto& part : copy_plan()) {
      auto map = copy_table(conn, part, source_id, copy, copies);
      if (!map) return std::unexpected(map.error());
      copies[part.table] = std::move(*map);
    }
    return get_sandbox(conn, copy);
  });
}

}  // namespace sandboxes
