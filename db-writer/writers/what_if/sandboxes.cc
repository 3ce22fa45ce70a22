#include "db-writer/writers/what_if/sandboxes.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/bills.h"
#include "db-writer/writers/income.h"

namespace sandboxes {
namespace {

using db::WriteError;
using db::WriteResult;

// The table of a session's own bills or streams, for their delete. The
// table names are this file's constants, never request text.
constexpr std::string_view kBillsTable = "bills";
constexpr std::string_view kStreamsTable = "income_streams";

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
                                       std::int64_t item_id, const std::string& month_text, engine::Date today) {
  auto month = db::parse_month(month_text, end.month_key);
  if (!month) return std::unexpected(month.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto s = get_sandbox(conn, session_id); !s) return std::unexpected(s.error());
    // The row names its item by id with no key behind it: an end of no item
    // would wait for the next item to take that id.
    if (auto found = db::check_references(conn, end.kind, {item_id}); !found) return std::unexpected(found.error());
    if (*month < db::current_month_text(today)) {
      // An end kept in its own month, past or not, keeps it.
      auto kept = db::from_sqlite(
          conn.query_int("SELECT EXISTS(SELECT 1 FROM amount_changes WHERE item_type = ?1 AND item_id = ?2 AND "
                         "sandbox_session_id = ?3 AND kind = 'ends' AND effective_month = ?4)",
                         {std::string(end.item_type), item_id, session_id, *month}));
      if (!kept) return std::unexpected(kept.error());
      if (*kept == 0) return std::unexpected(db::month_past_refusal(*month, today, end.month_key));
    }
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
    if (auto s = get_sandbox(conn, session_id); !s) return std::unexpected(s.error());
    if (auto found = db::check_references(conn, end.kind, {item_id}); !found) return found;
    return execute(conn,
                   "DELETE FROM amount_changes WHERE item_type = ?1 AND item_id = ?2 AND sandbox_session_id = ?3 "
                   "AND kind = 'ends'",
                   {std::string(end.item_type), item_id, session_id});
  });
}

WriteResult<void> delete_item(sqlite::Connection& conn, std::string_view table, db::RowKind kind,
                              std::int64_t session_id, std::int64_t id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    if (auto s = get_sandbox(conn, session_id); !s) return std::unexpected(s.error());
    // An item of the live plan or of another session is named as such, as
    // the live doors name a what-if item.
    if (auto own = db::check_item_in_plan(conn, kind, id, session_id); !own) return own;
    return db::delete_named_row(conn, fmt::format("DELETE FROM {} WHERE id = ?1 AND sandbox_session_id = ?2", table),
                                {id, session_id}, kind, id);
  });
}

// A session's bill or stream is written by the live plan's writer of its
// kind, with the session's id: the same checks, texts and defaults. What the
// what-if commands answer is the session's own record of it.
WriteResult<nlohmann::json> answer_record(const WriteResult<nlohmann::json>& saved,
                                          WriteResult<nlohmann::json> (*read)(sqlite::Connection&, std::int64_t),
                                          sqlite::Connection& conn) {
  if (!saved) return std::unexpected(saved.error());
  return read(conn, saved->at("id").get<std::int64_t>());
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
                             "pay_from_account_id, category, sandbox_session_id, pay_anchor_date, is_seasonal, "
                             "pay_to_account_id, is_active, sort_order, loan_is_amortized, loan_original_principal, "
                             "loan_annual_rate, loan_term_months, loan_origination_date, escalation_rate, "
                             "raise_month, is_envelope, notes FROM bills WHERE id = ?1",
                             {bill_id}, db::RowKind::Bill, bill_id);
}

db::WriteResult<nlohmann::json> get_sandbox_stream(sqlite::Connection& conn, std::int64_t stream_id) {
  return db::read_row_record(conn,
                             "SELECT id, label, amount, frequency, start_month, end_month, deposit_account_id, "
                             "sandbox_session_id, escalation_rate, raise_month, pay_anchor_date, notes FROM "
                             "income_streams WHERE id = ?1",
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
                         "UPDATE sandbox_sessions SET label = COALESCE(?1, label), notes = CASE WHEN ?6 THEN ?2 "
                         "ELSE notes END, is_archived = COALESCE(?3, is_archived), color = CASE WHEN ?7 THEN ?4 "
                         "ELSE color END WHERE id = ?5",
                         {sqlite::optional_text(input.label), sqlite::optional_text(db::given(input.notes)),
                          sqlite::optional_int(input.is_archived), sqlite::optional_text(db::given(input.color)), id,
                          db::sent(input.notes), db::sent(input.color)});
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
  bills::NewBill bill = input;
  bill.sandbox_session_id = session_id;
  return answer_record(bills::create_bill(conn, bill), get_sandbox_bill, conn);
}

db::WriteResult<nlohmann::json> update_sandbox_bill(sqlite::Connection& conn, std::int64_t session_id,
                                                    std::int64_t bill_id, const bills::BillPatch& patch,
                                                    engine::Date today) {
  return answer_record(bills::update_bill(conn, bill_id, patch, today, session_id), get_sandbox_bill, conn);
}

db::WriteResult<void> delete_sandbox_bill(sqlite::Connection& conn, std::int64_t session_id, std::int64_t bill_id) {
  return delete_item(conn, kBillsTable, db::RowKind::Bill, session_id, bill_id);
}

// ---- Streams ----

db::WriteResult<nlohmann::json> create_sandbox_stream(sqlite::Connection& conn, std::int64_t session_id,
                                                      const SandboxStreamInput& input) {
  income::NewIncomeStream stream = input;
  stream.scenario_id = baseline_scenario(conn);
  stream.sandbox_session_id = session_id;
  return answer_record(income::create_income_stream(conn, stream), get_sandbox_stream, conn);
}

db::WriteResult<nlohmann::json> update_sandbox_stream(sqlite::Connection& conn, std::int64_t session_id,
                                                      std::int64_t stream_id, const income::IncomeStreamPatch& patch,
                                                      engine::Date today) {
  return answer_record(income::update_income_stream(conn, stream_id, patch, today, session_id), get_sandbox_stream,
                       conn);
}

db::WriteResult<void> delete_sandbox_stream(sqlite::Connection& conn, std::int64_t session_id, std::int64_t stream_id) {
  return delete_item(conn, kStreamsTable, db::RowKind::IncomeStream, session_id, stream_id);
}

// ---- Cut-offs and bill stops ----

db::WriteResult<nlohmann::json> create_sandbox_cutoff(sqlite::Connection& conn, std::int64_t session_id,
                                                      const SandboxCutoffInput& input, engine::Date today) {
  return create_end(conn, kCutoff, session_id, input.income_stream_id, input.cutoff_month, today);
}

db::WriteResult<nlohmann::json> create_sandbox_bill_stop(sqlite::Connection& conn, std::int64_t session_id,
                                                         const SandboxBillStopInput& input, engine::Date today) {
  return create_end(conn, kBillStop, session_id, input.bill_id, input.stop_month, today);
}

db::WriteResult<void> delete_sandbox_cutoff(sqlite::Connection& conn, std::int64_t session_id, std::int64_t stream_id) {
  return delete_end(conn, kCutoff, session_id, stream_id);
}

db::WriteResult<void> delete_sandbox_bill_stop(sqlite::Connection& conn, std::int64_t session_id,
                                               std::int64_t bill_id) {
  return delete_end(conn, kBillStop, session_id, bill_id);
}

}  // namespace sandboxes
