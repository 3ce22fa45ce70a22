// duplicate_sandbox: a new session that projects like its source.
//
// Streams and bills are copied one at a time so that each copy's new id is
// known: an amount change of one of the source's own streams or bills (an
// income change, a cut-off, a stop) must name the copy's item, or it would do
// nothing in the copy and vanish with the source's items once the source is
// deleted. Changes of live items keep their ids. Everything else the session
// holds comes along too (one-time items, scenario switches, milestones), so
// that the copy projects exactly as its source did.
#include <fmt/format.h>

#include <map>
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

WriteResult<std::vector<std::int64_t>> ids_of(sqlite::Connection& conn, std::string_view sql, std::int64_t param) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({param}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  std::vector<std::int64_t> out;
  while (true) {
    auto more = stmt->step();
    if (!more) return std::unexpected(WriteError::sqlite(more.error()));
    if (!*more) break;
    auto id = stmt->get_int(0);
    if (!id) return std::unexpected(WriteError::sqlite(id.error()));
    out.push_back(*id);
  }
  return out;
}

// Copies each row of `table` that the source owns with `insert_sql`
// (?1 the new session, ?2 the old row's id) and maps old ids to new.
WriteResult<IdMap> copy_rows(sqlite::Connection& conn, std::string_view table, std::string_view insert_sql,
                             std::int64_t source, std::int64_t copy) {
  auto ids = ids_of(conn, fmt::format("SELECT id FROM {} WHERE sandbox_session_id = ?1 ORDER BY id", table), source);
  if (!ids) return std::unexpected(ids.error());
  IdMap map;
  for (std::int64_t old_id : *ids) {
    if (auto i = db::from_sqlite(conn.execute(insert_sql, {copy, old_id})); !i) return std::unexpected(i.error());
    map[old_id] = conn.last_insert_rowid();
  }
  return map;
}

constexpr std::string_view kCopyStream =
    "INSERT INTO income_streams (scenario_id, label, amount, frequency, pay_anchor_date, schedule_checked, "
    "start_month, end_month, deposit_account_id, escalation_rate, raise_month, sandbox_session_id) "
    "SELECT scenario_id, label, amount, frequency, pay_anchor_date, schedule_checked, start_month, end_month, "
    "deposit_account_id, escalation_rate, raise_month, ?1 FROM income_streams WHERE id = ?2";

constexpr std::string_view kCopyBill =
    "INSERT INTO bills (label, category, default_amount, frequency, pay_anchor_date, start_month, end_month, "
    "pay_from_account_id, is_active, raise_month, sandbox_session_id) "
    "SELECT label, category, default_amount, frequency, pay_anchor_date, start_month, end_month, "
    "pay_from_account_id, is_active, raise_month, ?1 FROM bills WHERE id = ?2";

// The source's amount changes, each naming the copy's item where the item
// is one of the source's own streams or bills.
WriteResult<void> copy_amount_changes(sqlite::Connection& conn, std::int64_t source, std::int64_t copy,
                                      const IdMap& streams, const IdMap& bills) {
  auto stmt =
      conn.prepare("SELECT id, item_type, item_id FROM amount_changes WHERE sandbox_session_id = ?1 ORDER BY id");
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({source}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  struct Change {
    std::int64_t id;
    std::int64_t item_id;
  };
  std::vector<Change> changes;
  while (true) {
    auto more = stmt->step();
    if (!more) return std::unexpected(WriteError::sqlite(more.error()));
    if (!*more) break;
    auto id = db::from_sqlite(stmt->get_int(0));
    auto type = db::from_sqlite(stmt->get_text(1));
    auto item = db::from_sqlite(stmt->get_int(2));
    if (!id) return std::unexpected(id.error());
    if (!type) return std::unexpected(type.error());
    if (!item) return std::unexpected(item.error());
    const IdMap& own = *type == "income" ? streams : bills;
    auto mapped = own.find(*item);
    changes.push_back({*id, mapped == own.end() ? *item : mapped->second});
  }
  for (const auto& c : changes) {
    if (auto i = db::from_sqlite(conn.execute(
            "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, one_month, source, label, "
            "sandbox_session_id) SELECT item_type, ?3, effective_month, kind, value, one_month, source, label, ?1 "
            "FROM amount_changes WHERE id = ?2",
            {copy, c.id, c.item_id}));
        !i) {
      return std::unexpected(i.error());
    }
  }
  return {};
}

// One-time income linked to one of the source's own streams follows the
// stream's copy; one linked to a live stream keeps it.
WriteResult<void> copy_one_time_income(sqlite::Connection& conn, std::int64_t source, std::int64_t copy,
                                       const IdMap& streams) {
  auto ids = ids_of(conn, "SELECT id FROM one_time_income WHERE sandbox_session_id = ?1 ORDER BY id", source);
  if (!ids) return std::unexpected(ids.error());
  for (std::int64_t old_id : *ids) {
    if (auto i = db::from_sqlite(conn.execute(
            "INSERT INTO one_time_income (label, amount, planned_month, deposit_account_id, notes, is_milestone, "
            "income_stream_id, sandbox_session_id) SELECT label, amount, planned_month, deposit_account_id, notes, "
            "is_milestone, income_stream_id, ?1 FROM one_time_income WHERE id = ?2",
            {copy, old_id}));
        !i) {
      return std::unexpected(i.error());
    }
    const std::int64_t new_id = conn.last_insert_rowid();
    auto linked = db::from_sqlite(
        conn.query_int("SELECT COALESCE(income_stream_id, 0) FROM one_time_income WHERE id = ?1", {new_id}));
    if (!linked) return std::unexpected(linked.error());
    if (auto own = streams.find(*linked); own != streams.end()) {
      if (auto u = db::from_sqlite(
              conn.execute("UPDATE one_time_income SET income_stream_id = ?1 WHERE id = ?2", {own->second, new_id}));
          !u) {
        return std::unexpected(u.error());
      }
    }
  }
  return {};
}

// The source's one-time expenses, scenario switches and milestones: rows
// that name nothing of the session itself, copied as they are.
WriteResult<void> copy_plain_rows(sqlite::Connection& conn, std::int64_t source, std::int64_t copy) {
  static constexpr std::string_view kCopies[] = {
      "INSERT INTO one_time_expenses (label, amount, planned_month, pay_from_account_id, notes, is_milestone, "
      "sandbox_session_id) SELECT label, amount, planned_month, pay_from_account_id, notes, is_milestone, ?1 "
      "FROM one_time_expenses WHERE sandbox_session_id = ?2 ORDER BY id",
      "INSERT INTO scenario_switches (from_scenario_id, to_scenario_id, switch_month, notes, sandbox_session_id) "
      "SELECT from_scenario_id, to_scenario_id, switch_month, notes, ?1 FROM scenario_switches "
      "WHERE sandbox_session_id = ?2 ORDER BY id",
      "INSERT INTO milestones (label, planned_month, planned_date, emoji, notes, sandbox_session_id) "
      "SELECT label, planned_month, planned_date, emoji, notes, ?1 FROM milestones WHERE sandbox_session_id = ?2 "
      "ORDER BY id",
  };
  for (auto sql : kCopies) {
    if (auto i = db::from_sqlite(conn.execute(sql, {copy, source})); !i) return std::unexpected(i.error());
  }
  return {};
}

// Each of the source's transfers with all of its changes; the changes that
// were the source's become the copy's.
WriteResult<void> copy_transfers(sqlite::Connection& conn, std::int64_t source, std::int64_t copy) {
  auto ids = ids_of(conn, "SELECT id FROM transfers WHERE sandbox_session_id = ?1 ORDER BY id", source);
  if (!ids) return std::unexpected(ids.error());
  for (std::int64_t old_id : *ids) {
    if (auto i = db::from_sqlite(conn.execute(
            "INSERT INTO transfers (label, from_account_id, to_account_id, frequency, amount_mode, amount, "
            "keep_at_least, start_month, end_month, stop_after_total, moved_before, notes, sandbox_session_id) "
            "SELECT label, from_account_id, to_account_id, frequency, amount_mode, amount, keep_at_least, "
            "start_month, end_month, stop_after_total, moved_before, notes, ?1 FROM transfers WHERE id = ?2",
            {copy, old_id}));
        !i) {
      return std::unexpected(i.error());
    }
    const std::int64_t new_id = conn.last_insert_rowid();
    if (auto c = db::from_sqlite(conn.execute(
            "INSERT INTO transfer_changes (transfer_id, effective_month, kind, value, one_month, sandbox_session_id) "
            "SELECT ?1, effective_month, kind, value, one_month, sandbox_session_id FROM transfer_changes "
            "WHERE transfer_id = ?2",
            {new_id, old_id}));
        !c) {
      return std::unexpected(c.error());
    }
    if (auto u = db::from_sqlite(
            conn.execute("UPDATE transfer_changes SET sandbox_session_id = ?1 WHERE transfer_id = ?2 AND "
                         "sandbox_session_id = ?3",
                         {copy, new_id, source}));
        !u) {
      return std::unexpected(u.error());
    }
  }
  // The source's changes of live transfers; those of a third session's
  // transfers belong to that session's plan and stay behind.
  return db::from_sqlite(conn.execute(
      "INSERT INTO transfer_changes (transfer_id, effective_month, kind, value, one_month, sandbox_session_id) "
      "SELECT c.transfer_id, c.effective_month, c.kind, c.value, c.one_month, ?1 FROM transfer_changes c "
      "JOIN transfers t ON t.id = c.transfer_id WHERE c.sandbox_session_id = ?2 AND t.sandbox_session_id IS NULL",
      {copy, source}));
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
    auto streams = copy_rows(conn, "income_streams", kCopyStream, source_id, copy);
    if (!streams) return std::unexpected(streams.error());
    auto bills = copy_rows(conn, "bills", kCopyBill, source_id, copy);
    if (!bills) return std::unexpected(bills.error());
    if (auto c = copy_amount_changes(conn, source_id, copy, *streams, *bills); !c) return std::unexpected(c.error());
    if (auto t = copy_transfers(conn, source_id, copy); !t) return std::unexpected(t.error());
    if (auto o = copy_one_time_income(conn, source_id, copy, *streams); !o) return std::unexpected(o.error());
    if (auto p = copy_plain_rows(conn, source_id, copy); !p) return std::unexpected(p.error());
    return get_sandbox(conn, copy);
  });
}

}  // namespace sandboxes
