#include "db-writer/writers/sandboxes.h"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/bills.h"
#include "db-writer/writers/schedule_checks.h"

namespace sandboxes {
namespace {

using db::WriteError;
using db::WriteResult;

// What the bill and stream writers share: the table, the completion event
// type of its rows, the kind named when a row is missing and the reader of
// its record. The table names
// are this file's constants, never request text.
struct ItemTable {
  std::string_view table;
  std::string_view event_type;
  db::RowKind kind;
  WriteResult<nlohmann::json> (*read)(sqlite::Connection&, std::int64_t);
};
constexpr ItemTable kBills{"bills", "bill", db::RowKind::Bill, get_sandbox_bill};
constexpr ItemTable kStreams{"income_streams", "income", db::RowKind::IncomeStream, get_sandbox_stream};

// An "ends" row of a session: a cut-off of income or a stop of a bill.
struct EndKind {
  std::string_view item_type;
  std::string_view label;
  std::string_view item_key;
  std::string_view month_key;
  db::RowKind kind;  // of the item it ends
};
constexpr EndKind kCutoff{"income", kCutoffLabel, "income_stream_id", "cutoff_month", db::RowKind::IncomeStream};
constexpr EndKind kBillStop{"bill", kBillStopLabel, "bill_id", "stop_month", db::RowKind::Bill};

WriteResult<void> execute(sqlite::Connection& conn, std::string_view sql, const std::vector<sqlite::Value>& params) {
  return db::from_sqlite(conn.execute(sql, params));
}

// The checks an item's fields pass before any transaction, in the order the
// page expects their messages: frequency and pay date, then the months and
// their order.
// Months are stored "YYYY-MM-01": the plan load reads them with the strict
// date parser, so one raw "2031-07" would make every projection of the
// session fail.
struct CheckedSchedule {
  std::optional<std::string> anchor;
  std::string start_month;
  std::optional<std::string> end_month;
};

WriteResult<CheckedSchedule> check_schedule(std::span<const std::string_view> allowed, const std::string& frequency,
                                            const std::optional<std::string>& pay_anchor_date,
                                            const std::string& start_month,
                                            const std::optional<std::string>& end_month) {
  CheckedSchedule out;
  auto anchor = db::check_frequency(allowed, frequency, pay_anchor_date);
  if (!anchor) return std::unexpected(anchor.error());
  out.anchor = std::move(*anchor);
  auto start = db::parse_month(start_month);
  if (!start) return std::unexpected(start.error());
  out.start_month = std::move(*start);
  auto end = db::parse_optional_month(end_month);
  if (!end) return std::unexpected(end.error());
  if (auto ok = db::check_month_order(out.start_month, *end); !ok) return std::unexpected(ok.error());
  out.end_month = std::move(*end);
  return out;
}

// Inside the update's transaction: the session's own row must exist (an
// update that matched nothing would otherwise answer a record as if saved).
// A changed frequency or pay date moves the n-th payment of a month, so the
// per-payment completions from the month of `today` on are forgotten.
WriteResult<void> prepare_item_update(sqlite::Connection& conn, const ItemTable& item, std::int64_t session_id,
                                      std::int64_t id, const std::string& frequency,
                                      const std::optional<std::string>& anchor, engine::Date today) {
  auto stmt = conn.prepare(
      fmt::format("SELECT frequency, pay_anchor_date FROM {} WHERE id = ?1 AND sandbox_session_id = ?2", item.table));
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  if (auto b = stmt->bind_all({id, session_id}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto row = stmt->step();
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  if (!*row) return std::unexpected(db::not_found(item.kind, id));
  auto stored_frequency = db::from_sqlite(stmt->get_text(0));
  if (!stored_frequency) return std::unexpected(stored_frequency.error());
  auto stored_anchor = db::from_sqlite(stmt->get_optional_text(1));
  if (!stored_anchor) return std::unexpected(stored_anchor.error());
  if (*stored_frequency != frequency || *stored_anchor != anchor) {
    return db::clear_occurrence_completions(conn, item.event_type, id, today);
  }
  return {};
}

// The scenario column of a new session stream: the lowest-id scenario flagged
// exactly 1, else the lowest-id one there is (scenario 1 may be gone), else 1.
// It records the baseline of the day only; the projection pays a session's
// own streams under every scenario, and deleting a scenario moves them to
// another (scenarios::delete_scenario).
std::int64_t baseline_scenario(sqlite::Connection& conn) {
  auto id = conn.query_int("SELECT id FROM scenarios ORDER BY is_baseline <> 1, id LIMIT 1");
  return id ? *id : 1;
}

WriteResult<nlohmann::json> create_end(sqlite::Connection& conn, const EndKind& end, std::int64_t session_id,
                                       std::int64_t item_id, const std::string& month_text) {
  auto month = db::parse_month(month_text);
  if (!month) return std::unexpected(month.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto s = get_sandbox(conn, session_id); !s) return std::unexpected(s.error());
    // The row names its item by id with no key behind it: an end of no item
    // would wait for the next item to take that id.
    if (auto found = db::check_references(conn, end.kind, {item_id}); !found) return std::unexpected(found.error());
    // One end per item and session: the earlier one goes, whatever its month.
    if (auto d = execute(conn,
                         "DELETE FROM amount_changes WHERE item_type = ?1 AND item_id = ?2 AND "
                         "sandbox_session_id = ?3 AND kind = 'ends'",
                         {std::string(end.item_type), item_id, session_id});
        !d) {
      return std::unexpected(d.error());
    }
    // A standing change of the item at that month becomes the end, keeping
    // its source, one-month flag and creation date.
    if (auto i = execute(conn,
                         "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, label, "
                         "sandbox_session_id) VALUES (?1, ?2, ?3, 'ends', NULL, ?4, ?5) "
                         "ON CONFLICT DO UPDATE SET kind = 'ends', value = NULL, label = excluded.label",
                         {std::string(end.item_type), item_id, *month, std::string(end.label), session_id});
        !i) {
      return std::unexpected(i.error());
    }
    nlohmann::json out = nlohmann::json::object();
    out[std::string(end.item_key)] = item_id;
    out[std::string(end.month_key)] = *month;
    out["sandbox_session_id"] = session_id;
    return out;
  });
}

WriteResult<void> delete_end(sqlite::Connection& conn, const EndKind& end, std::int64_t session_id,
                             std::int64_t item_id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    return execute(conn,
                   "DELETE FROM amount_changes WHERE item_type = ?1 AND item_id = ?2 AND sandbox_session_id = ?3 "
                   "AND kind = 'ends'",
                   {std::string(end.item_type), item_id, session_id});
  });
}

WriteResult<void> delete_item(sqlite::Connection& conn, const ItemTable& item, std::int64_t session_id,
                              std::int64_t id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    return execute(conn, fmt::format("DELETE FROM {} WHERE id = ?1 AND sandbox_session_id = ?2", item.table),
                   {id, session_id});
  });
}

// The stored row an update replaces, and the day it is made on; a create
// has none.
struct ItemTarget {
  std::int64_t id = 0;
  engine::Date today;
};

// Stores a session's bill or stream in one transaction and answers its
// record: a create needs the session, an update the session's own row (see
// prepare_item_update). `params` makes the statement's values inside the
// transaction. The account the item moves money through (a bill's payer, a
// stream's deposit account) must be open.
WriteResult<nlohmann::json> save_item(sqlite::Connection& conn, const ItemTable& item, std::int64_t session_id,
                                      const std::optional<ItemTarget>& target, const std::string& frequency,
                                      const CheckedSchedule& checked, std::optional<std::int64_t> account_id,
                                      std::string_view sql, const std::function<std::vector<sqlite::Value>()>& params) {
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (target) {
      if (auto p = prepare_item_update(conn, item, session_id, target->id, frequency, checked.anchor, target->today);
          !p) {
        return std::unexpected(p.error());
      }
    } else if (auto s = get_sandbox(conn, session_id); !s) {
      return std::unexpected(s.error());
    }
    if (auto open = db::check_accounts_open(conn, {account_id}); !open) {
      return std::unexpected(open.error());
    }
    if (auto w = execute(conn, sql, params()); !w) return std::unexpected(w.error());
    return item.read(conn, target ? target->id : conn.last_insert_rowid());
  });
}

// A bill's insert and update bind the same values: ?1 to ?8 its fields, ?9
// the session, ?10 the bill an update replaces.
WriteResult<nlohmann::json> save_bill(sqlite::Connection& conn, std::int64_t session_id,
                                      const std::optional<ItemTarget>& target, const SandboxBillInput& input) {
  if (auto ok = db::check_label(input.label); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_not_negative({input.default_amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({input.default_amount}); !ok) return std::unexpected(ok.error());
  auto checked =
      check_schedule(db::kBillFrequencies, input.frequency, input.pay_anchor_date, input.start_month, input.end_month);
  if (!checked) return std::unexpected(checked.error());
  const std::string_view sql = target
                                   ? "UPDATE bills SET label = ?1, default_amount = ?2, frequency = ?3, "
                                     "start_month = ?4, end_month = ?5, pay_from_account_id = ?6, category = ?7, "
                                     "pay_anchor_date = ?8 WHERE id = ?10 AND sandbox_session_id = ?9"
                                   : "INSERT INTO bills (label, default_amount, frequency, start_month, end_month, "
                                     "pay_from_account_id, category, pay_anchor_date, sandbox_session_id, is_active) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1)";
  return save_item(conn, kBills, session_id, target, input.frequency, *checked, input.pay_from_account_id, sql, [&] {
    std::vector<sqlite::Value> params = {input.label,
                                         input.default_amount,
                                         input.frequency,
                                         checked->start_month,
                                         sqlite::optional_text(checked->end_month),
                                         sqlite::optional_int(input.pay_from_account_id),
                                         sqlite::optional_text(input.category),
                                         sqlite::optional_text(checked->anchor),
                                         session_id};
    if (target) params.emplace_back(target->id);
    return params;
  });
}

// A stream's insert and update bind the same values: ?1 to ?8 its fields, ?9
// the session, ?10 the raise month (an update's absent one keeps the stored
// month), ?11 the new stream's scenario or the stream an update replaces,
// whose scenario stays the one it was created in.
WriteResult<nlohmann::json> save_stream(sqlite::Connection& conn, std::int64_t session_id,
                                        const std::optional<ItemTarget>& target, const SandboxStreamInput& input) {
  if (auto ok = db::check_label(input.label); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_not_negative({input.amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({input.amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_yearly_rate("escalation_rate", input.escalation_rate); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto r = db::check_raise_month(input.raise_month); !r) return std::unexpected(r.error());
  auto checked = check_schedule(db::kIncomeFrequencies, input.frequency, input.pay_anchor_date, input.start_month,
                                input.end_month);
  if (!checked) return std::unexpected(checked.error());
  const std::string_view sql =
      target ? "UPDATE income_streams SET label = ?1, amount = ?2, frequency = ?3, start_month = ?4, end_month = ?5, "
               "deposit_account_id = ?6, escalation_rate = ?7, pay_anchor_date = ?8, "
               "raise_month = COALESCE(?10, raise_month) WHERE id = ?11 AND sandbox_session_id = ?9"
             : "INSERT INTO income_streams (label, amount, frequency, start_month, end_month, deposit_account_id, "
               "escalation_rate, pay_anchor_date, sandbox_session_id, raise_month, scenario_id) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
  return save_item(conn, kStreams, session_id, target, input.frequency, *checked, input.deposit_account_id, sql, [&] {
    std::vector<sqlite::Value> params = {input.label,
                                         input.amount,
                                         input.frequency,
                                         checked->start_month,
                                         sqlite::optional_text(checked->end_month),
                                         sqlite::optional_int(input.deposit_account_id),
                                         sqlite::optional_float(input.escalation_rate),
                                         sqlite::optional_text(checked->anchor),
                                         session_id};
    if (target) {
      params.push_back(sqlite::optional_int(input.raise_month));
      params.emplace_back(target->id);
    } else {
      // Raises come in the start's month of the year unless the user said when.
      params.emplace_back(input.raise_month.value_or(db::start_month_number(checked->start_month)));
      params.emplace_back(baseline_scenario(conn));
    }
    return params;
  });
}

}  // namespace

// ---- Readers ----

db::WriteResult<nlohmann::json> get_sandbox(sqlite::Connection& conn, std::int64_t id) {
  return db::read_row_record(
      conn, "SELECT id, label, notes, is_archived, color, created_at, updated_at FROM sandbox_sessions WHERE id = ?1",
      {id}, db::RowKind::SandboxSession, id);
}

db::WriteResult<nlohmann::json> get_sandbox_bill(sqlite::Connection& conn, std::int64_t bill_id) {
  return db::read_row_record(conn,
                             "SELECT id, label, default_amount, frequency, start_month, end_month, "
                             "pay_from_account_id, category, sandbox_session_id, pay_anchor_date FROM bills "
                             "WHERE id = ?1",
                             {bill_id}, db::RowKind::Bill, bill_id);
}

db::WriteResult<nlohmann::json> get_sandbox_stream(sqlite::Connection& conn, std::int64_t stream_id) {
  return db::read_row_record(conn,
                             "SELECT id, label, amount, frequency, start_month, end_month, deposit_account_id, "
                             "sandbox_session_id, escalation_rate, raise_month, pay_anchor_date FROM income_streams "
                             "WHERE id = ?1",
                             {stream_id}, db::RowKind::IncomeStream, stream_id);
}

// ---- Sessions ----

db::WriteResult<nlohmann::json> create_sandbox(sqlite::Connection& conn, const SandboxInput& input) {
  if (auto ok = db::check_label(input.label); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto i = execute(
            conn, "INSERT INTO sandbox_sessions (label, notes, is_archived, color) VALUES (?1, ?2, ?3, ?4)",
            {input.label, sqlite::optional_text(input.notes), input.is_archived, sqlite::optional_text(input.color)});
        !i) {
      return std::unexpected(i.error());
    }
    return get_sandbox(conn, conn.last_insert_rowid());
  });
}

db::WriteResult<nlohmann::json> update_sandbox(sqlite::Connection& conn, std::int64_t id, const SandboxUpdate& input) {
  if (auto ok = db::check_label(input.label); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto s = get_sandbox(conn, id); !s) return std::unexpected(s.error());
    if (auto u = execute(conn,
                         "UPDATE sandbox_sessions SET label = COALESCE(?1, label), notes = COALESCE(?2, notes), "
                         "is_archived = COALESCE(?3, is_archived), color = COALESCE(?4, color) WHERE id = ?5",
                         {sqlite::optional_text(input.label), sqlite::optional_text(input.notes),
                          sqlite::optional_int(input.is_archived), sqlite::optional_text(input.color), id});
        !u) {
      return std::unexpected(u.error());
    }
    return get_sandbox(conn, id);
  });
}

db::WriteResult<void> delete_sandbox(sqlite::Connection& conn, std::int64_t id) {
  // Every table whose rows a session can own, in an order where no delete
  // leans on a row already gone.
  static constexpr std::array<std::string_view, 8> kTables = {
      "income_streams",    "amount_changes",   "bills",     "one_time_income",
      "one_time_expenses", "transfer_changes", "transfers", "scenario_switches"};
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    if (auto s = get_sandbox(conn, id); !s) return std::unexpected(s.error());
    for (auto table : kTables) {
      if (auto d = execute(conn, fmt::format("DELETE FROM {} WHERE sandbox_session_id = ?1", table), {id}); !d) {
        return d;
      }
    }
    return execute(conn, "DELETE FROM sandbox_sessions WHERE id = ?1", {id});
  });
}

// ---- Bills ----

db::WriteResult<nlohmann::json> create_sandbox_bill(sqlite::Connection& conn, std::int64_t session_id,
                                                    const SandboxBillInput& input) {
  return save_bill(conn, session_id, std::nullopt, input);
}

db::WriteResult<nlohmann::json> update_sandbox_bill(sqlite::Connection& conn, std::int64_t session_id,
                                                    std::int64_t bill_id, const SandboxBillInput& input,
                                                    engine::Date today) {
  return save_bill(conn, session_id, ItemTarget{bill_id, today}, input);
}

db::WriteResult<void> delete_sandbox_bill(sqlite::Connection& conn, std::int64_t session_id, std::int64_t bill_id) {
  return delete_item(conn, kBills, session_id, bill_id);
}

// ---- Streams ----

db::WriteResult<nlohmann::json> create_sandbox_stream(sqlite::Connection& conn, std::int64_t session_id,
                                                      const SandboxStreamInput& input) {
  return save_stream(conn, session_id, std::nullopt, input);
}

db::WriteResult<nlohmann::json> update_sandbox_stream(sqlite::Connection& conn, std::int64_t session_id,
                                                      std::int64_t stream_id, const SandboxStreamInput& input,
                                                      engine::Date today) {
  return save_stream(conn, session_id, ItemTarget{stream_id, today}, input);
}

db::WriteResult<void> delete_sandbox_stream(sqlite::Connection& conn, std::int64_t session_id, std::int64_t stream_id) {
  return delete_item(conn, kStreams, session_id, stream_id);
}

// ---- Cut-offs and bill stops ----

db::WriteResult<nlohmann::json> create_sandbox_cutoff(sqlite::Connection& conn, std::int64_t session_id,
                                                      const SandboxCutoffInput& input) {
  return create_end(conn, kCutoff, session_id, input.income_stream_id, input.cutoff_month);
}

db::WriteResult<nlohmann::json> create_sandbox_bill_stop(sqlite::Connection& conn, std::int64_t session_id,
                                                         const SandboxBillStopInput& input) {
  return create_end(conn, kBillStop, session_id, input.bill_id, input.stop_month);
}

db::WriteResult<void> delete_sandbox_cutoff(sqlite::Connection& conn, std::int64_t session_id, std::int64_t stream_id) {
  return delete_end(conn, kCutoff, session_id, stream_id);
}

db::WriteResult<void> delete_sandbox_bill_stop(sqlite::Connection& conn, std::int64_t session_id,
                                               std::int64_t bill_id) {
  return delete_end(conn, kBillStop, session_id, bill_id);
}

}  // namespace sandboxes
