#include "db-writer/completions.h"

#include <fmt/format.h>

#include <array>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"

namespace completions {
namespace {

// The items a completion can tick, by `event_completions.event_type`: the
// types are stored and sent by the front end, so they cannot change without
// a compatibility break.
struct Item {
  std::string_view event_type;
  std::string_view sql;  // finds the item by id
  db::RowKind kind;
};
constexpr std::array<Item, 5> kItems = {{
    {"bill", "SELECT id FROM bills WHERE id = ?1", db::RowKind::Bill},
    {"income", "SELECT id FROM income_streams WHERE id = ?1", db::RowKind::IncomeStream},
    {"one_time_income", "SELECT id FROM one_time_income WHERE id = ?1", db::RowKind::OneTimeIncome},
    {"one_time_expense", "SELECT id FROM one_time_expenses WHERE id = ?1", db::RowKind::OneTimeExpenses},
    {"transfer", "SELECT id FROM transfers WHERE id = ?1", db::RowKind::Transfer},
}};

db::WriteResult<void> check_key(std::string_view event_type, std::int64_t occurrence) {
  if (auto ok = check_event_type(event_type); !ok) return ok;
  if (occurrence < 0 || occurrence > 5) {
    return std::unexpected(db::WriteError::invalid(fmt::format("occurrence must be 0-5, got {}", occurrence)));
  }
  return {};
}

// The row a tick of `event_type` names must exist: a tick of nothing would be
// counted (a transfer's total) yet shown nowhere.
db::WriteResult<void> check_item_exists(sqlite::Connection& conn, std::string_view event_type, std::int64_t id) {
  for (const auto& item : kItems) {
    if (item.event_type == event_type) return db::check_exists(conn, item.sql, item.kind, id);
  }
  return check_event_type(event_type);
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
  for (const auto& item : kItems) {
    if (item.event_type == event_type) return {};
  }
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
    if (auto found = check_item_exists(conn, event_type, event_id); !found) return std::unexpected(found.error());
    if (auto ins = db::from_sqlite(conn.execute("INSERT OR IGNORE INTO event_completions "
                                                "(event_type, event_id, month, occurrence, amount) "
                                                "VALUES (?1, ?2, ?3, ?4, ?5)",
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
    return db::from_sqlite(
        conn.execute("DELETE FROM event_completions WHERE event_type = ?1 AND "
                     "event_id = ?2 AND month = ?3 AND occurrence = ?4",
                     key_params(event_type, event_id, month, occurrence)));
  });
}

}  // namespace completions
