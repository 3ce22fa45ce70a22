#include "db-writer/completions.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "engine/engine.h"

namespace completions {
namespace {

// How an item falls in a month, read from its row: the schedule (bills and
// income streams), the planned month (one-time items) or the window of a
// transfer.
enum class Timing { Schedule, PlannedMonth, Transfer };

// The items a completion can tick, by `event_completions.event_type`: the
// types are stored and sent by the front end, so they cannot change without
// a compatibility break.
struct Item {
  std::string_view event_type;
  std::string_view table;
  db::RowKind kind;
  Timing timing;
};
constexpr std::array<Item, 5> kItems = {{
    {"bill", "bills", db::RowKind::Bill, Timing::Schedule},
    {"income", "income_streams", db::RowKind::IncomeStream, Timing::Schedule},
    {"one_time_income", "one_time_income", db::RowKind::OneTimeIncome, Timing::PlannedMonth},
    {"one_time_expense", "one_time_expenses", db::RowKind::OneTimeExpenses, Timing::PlannedMonth},
    {"transfer", "transfers", db::RowKind::Transfer, Timing::Transfer},
}};

const Item* item_of(std::string_view event_type) {
  for (const auto& item : kItems) {
    if (item.event_type == event_type) return &item;
  }
  return nullptr;
}

std::optional<engine::Date> date_of(const nlohmann::json& text) {
  if (!text.is_string()) return std::nullopt;
  auto d = engine::parse_date(text.get<std::string>());
  return d ? std::optional<engine::Date>(*d) : std::nullopt;
}

// Whether the item makes the payment the tick names, by the schedule the
// projection and the checklist read: a tick of a month the item never runs
// in, or of a payment it does not make, would be counted (a transfer's moved
// total) yet shown nowhere. A stored date that does not read makes no
// payment.
db::WriteResult<bool> item_pays(sqlite::Connection& conn, const Item& item, std::int64_t id, engine::Date month,
                                std::int64_t occurrence) {
  using loader::ColumnRead;
  const std::vector<sqlite::Value> key = {id};
  switch (item.timing) {
    case Timing::Schedule: {
      auto row = db::read_present_row(
          conn,
          fmt::format("SELECT frequency, pay_anchor_date, start_month, end_month FROM {} WHERE id = ?1", item.table),
          key,
          {{"frequency", ColumnRead::Text},
           {"pay_anchor_date", ColumnRead::OptionalText},
           {"start_month", ColumnRead::Text},
           {"end_month", ColumnRead::OptionalText}});
      if (!row) return std::unexpected(row.error());
      const auto start = date_of((*row)["start_month"]);
      if (!start) return false;
      return engine::tick_names_payment((*row)["frequency"].get<std::string>(), date_of((*row)["pay_anchor_date"]),
                                        *start, date_of((*row)["end_month"]), month, occurrence);
    }
    case Timing::PlannedMonth: {
      auto row = db::read_present_row(conn, fmt::format("SELECT planned_month FROM {} WHERE id = ?1", item.table), key,
                                      {{"planned_month", ColumnRead::Text}});
      if (!row) return std::unexpected(row.error());
      return occurrence == 0 && date_of((*row)["planned_month"]) == month;
    }
    case Timing::Transfer: {
      // A standing "ends" change of the live plan ends the transfer too.
      auto row = db::read_present_row(
          conn,
          "SELECT frequency, start_month, end_month, (SELECT MIN(effective_month) FROM transfer_changes WHERE "
          "transfer_id = transfers.id AND kind = 'ends' AND one_month = 0 AND sandbox_session_id IS NULL) AS ends "
          "FROM transfers WHERE id = ?1",
          key,
          {{"frequency", ColumnRead::Text},
           {"start_month", ColumnRead::Text},
           {"end_month", ColumnRead::OptionalText},
           {"ends", ColumnRead::OptionalText}});
      if (!row) return std::unexpected(row.error());
      const auto start = date_of((*row)["start_month"]);
      if (!start) return false;
      engine::Transfer t;
      t.is_once = (*row)["frequency"] == "once";
      t.start_month = *start;
      t.end_month = date_of((*row)["end_month"]);
      if (auto ends = date_of((*row)["ends"])) {
        engine::TransferChange change;
        change.kind = engine::TransferChangeKind::Ends;
        change.effective_month = *ends;
        t.changes.push_back(change);
      }
      return occurrence == 0 && engine::transfer_live_in_month(t, month);
    }
  }
  return false;
}

// A live stream pays only while its scenario is in force. A tick of a month
// under another scenario would be read by the projection as income already
// received and hide it if the plan switched back.
db::WriteResult<void> check_stream_in_force(sqlite::Connection& conn, std::int64_t id, engine::Date date,
                                            std::string_view month) {
  using loader::ColumnRead;
  auto row = db::read_present_row(conn, "SELECT scenario_id FROM income_streams WHERE id = ?1", {id},
                                  {{"scenario_id", ColumnRead::Int}});
  if (!row) return std::unexpected(row.error());
  auto in_force = loader::live_scenario_in_force(conn, date);
  if (!in_force) return std::unexpected(db::WriteError::failure(loader::loader_error_text(in_force.error())));
  if ((*row)["scenario_id"].get<std::int64_t>() == *in_force) return {};
  return std::unexpected(db::WriteError::invalid(
      fmt::format("income_stream {} is not paid in {}: its scenario is not the one in force that month", id,
                  db::month_label(month))));
}

// The row a tick's key names must exist: else "{kind} {id} not found".
db::WriteResult<void> check_item_exists(sqlite::Connection& conn, const Item& item, std::int64_t id) {
  return db::check_exists(conn, fmt::format("SELECT id FROM {} WHERE id = ?1", item.table), item.kind, id);
}

// The row a tick names must exist in the live plan, and make that payment in
// that month. The checklist is the live plan's: a what-if item's tick would
// be read by its session's forecast as paid, and hide that month there.
db::WriteResult<void> check_tick(sqlite::Connection& conn, std::string_view event_type, std::int64_t id,
                                 std::string_view month, std::int64_t occurrence) {
  const Item* item = item_of(event_type);
  if (item == nullptr) return check_event_type(event_type);
  if (auto live = db::check_item_in_plan(conn, item->kind, id, std::nullopt); !live) return live;
  auto date = engine::parse_date(month);
  auto pays = date ? item_pays(conn, *item, id, *date, occurrence) : db::WriteResult<bool>(false);
  if (!pays) return std::unexpected(pays.error());
  if (!*pays) {
    return std::unexpected(db::WriteError::invalid(fmt::format(
        "{} {} has no payment {} in {}", db::row_kind_text(item->kind), id, occurrence, db::month_label(month))));
  }
  if (item->event_type == "income") return check_stream_in_force(conn, id, *date, month);
  return {};
}

db::WriteResult<void> check_key(std::string_view event_type, std::int64_t occurrence) {
  if (auto ok = check_event_type(event_type); !ok) return ok;
  if (occurrence < 0 || occurrence > 5) {
    return std::unexpected(db::WriteError::invalid(fmt::format("occurrence must be 0-5, got {}", occurrence)));
  }
  return {};
}

std::vector<sqlite::Value> key_params(std::string_view event_type, std::int64_t event_id, std::string_view month,
                                      std::int64_t occurrence) {
  return {std::string(event_type), event_id, std::string(month), occurrence};
}

db::WriteResult<nlohmann::json> read_completion(sqlite::Connection& conn, const std::vector<sqlite::Value>& key) {
  using loader::ColumnRead;
  return db::read_present_row(conn,
                              "SELECT id, event_type, event_id, month, occurrence, completed_at FROM event_completions "
                              "WHERE event_type = ?1 AND event_id = ?2 AND month = ?3 AND occurrence = ?4",
                              key,
                              {{"id", ColumnRead::Int},
                               {"event_type", ColumnRead::Text},
                               {"event_id", ColumnRead::Int},
                               {"month", ColumnRead::Text},
                               {"occurrence", ColumnRead::Int},
                               {"completed_at", ColumnRead::Text}});
}

}  // namespace

db::WriteResult<void> check_event_type(std::string_view event_type) {
  if (item_of(event_type) != nullptr) return {};
  return std::unexpected(db::WriteError::invalid(fmt::format("Invalid event_type: {}", event_type)));
}

db::WriteResult<nlohmann::json> mark_complete(sqlite::Connection& conn, std::string_view event_type,
                                              std::int64_t event_id, std::string_view month, std::int64_t occurrence,
                                              std::optional<double> amount) {
  if (auto ok = check_key(event_type, occurrence); !ok) return std::unexpected(ok.error());
  // An amount is what was paid or moved: a minus sign would not say "the
  // other way", so it is refused rather than dropped.
  if (auto ok = db::check_amount_not_negative({amount}); !ok) return std::unexpected(ok.error());
  sqlite::Value stored_amount;
  if ((event_type == "transfer" || event_type == "bill") && amount) {
    if (auto ok = db::check_amount_size({amount}); !ok) return std::unexpected(ok.error());
    stored_amount = *amount;
  }

  auto key = key_params(event_type, event_id, month, occurrence);
  auto params = key;
  params.push_back(stored_amount);
  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    if (auto ok = check_tick(conn, event_type, event_id, month, occurrence); !ok) return std::unexpected(ok.error());
    // A tick already there keeps its row and time; an amount sent again
    // replaces the one recorded (what was really moved or paid).
    if (auto ins =
            db::from_sqlite(conn.execute("INSERT INTO event_completions "
                                         "(event_type, event_id, month, occurrence, amount) "
                                         "VALUES (?1, ?2, ?3, ?4, ?5) "
                                         "ON CONFLICT (event_type, event_id, month, occurrence) "
                                         "DO UPDATE SET amount = excluded.amount WHERE excluded.amount IS NOT NULL",
                                         params));
        !ins) {
      return std::unexpected(ins.error());
    }
    return read_completion(conn, key);
  });
}

db::WriteResult<void> mark_incomplete(sqlite::Connection& conn, std::string_view event_type, std::int64_t event_id,
                                      std::string_view month, std::int64_t occurrence) {
  if (auto ok = check_key(event_type, occurrence); !ok) return ok;
  return db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    if (auto d = db::from_sqlite(conn.execute("DELETE FROM event_completions WHERE event_type = ?1 AND "
                                              "event_id = ?2 AND month = ?3 AND occurrence = ?4",
                                              key_params(event_type, event_id, month, occurrence)));
        !d || conn.changes() > 0) {
      return d;
    }
    // No mark to take away: the key must still name an item.
    return check_item_exists(conn, *item_of(event_type), event_id);
  });
}

}  // namespace completions
