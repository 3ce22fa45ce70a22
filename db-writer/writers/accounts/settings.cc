/*
 * Validates a change to the user's settings and writes it to the settings row, then answers the
 * row as stored. The end year is checked on its own, since it needs only today's date. The default
 * account is checked inside the transaction that writes it, so the checks and the update see the
 * same state of the accounts.
 */
#include "db-writer/writers/accounts/settings.h"

#include <fmt/format.h>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"

namespace settings {

using db::WriteError;
using db::WriteResult;

// With `today` in 2026 the years 2027 to 2126 pass: 2026 is refused with `earliest` 2027, and 2127
// with `latest` 2126.
WriteResult<void> check_projection_end_year(std::int64_t year, engine::Date today) {
  const std::int64_t current = static_cast<int>(today.year());
  if (year <= current) {
    return std::unexpected(WriteError::invalid("projection_end_year cannot be in the past",
                                               {"year_past", "projection_end_year", "", {{"earliest", current + 1}}}));
  }
  if (year > current + 100) {
    return std::unexpected(
        WriteError::invalid(fmt::format("projection_end_year cannot exceed {}", current + 100),
                            {"year_too_far", "projection_end_year", "", {{"latest", current + 100}}}));
  }
  return {};
}

WriteResult<nlohmann::json> update_settings(sqlite::Connection& conn, const SettingsInput& in, engine::Date today) {
  if (in.projection_end_year) {
    if (auto ok = check_projection_end_year(*in.projection_end_year, today); !ok) return std::unexpected(ok.error());
  }
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    auto id = conn.query_int("SELECT id FROM user_settings ORDER BY id LIMIT 1");
    if (!id) return std::unexpected(WriteError::failure("user settings not initialised"));
    if (in.default_account_id) {
      if (auto open = db::check_accounts_open(conn, {db::given(in.default_account_id)}); !open) {
        return std::unexpected(open.error());
      }
      // The default account pays every bill that names no payer, a card's
      // payment bill among them.
      if (auto spent_from = db::check_pays_bills(conn, db::kDefaultAccountWho, db::given(in.default_account_id));
          !spent_from) {
        return std::unexpected(spent_from.error());
      }
    }
    // A NULL value alone cannot tell a cleared field from an absent one, so ?6 and ?5 say whether
    // the birth year and the default account were sent. Clearing the birth year binds NULL to ?1
    // with ?6 true, and the column becomes NULL; leaving it out makes ?6 false, and the column
    // keeps its value. The end year needs no flag, because NULL there can only mean absent. Values
    // are bound by number, so the list must stay in the order ?1 to ?6, whatever order the SQL
    // uses them in.
    if (auto up = db::from_sqlite(
            conn.execute("UPDATE user_settings SET birth_year = CASE WHEN ?6 THEN ?1 ELSE birth_year END, "
                         "projection_end_year = COALESCE(?2, projection_end_year), "
                         "default_account_id = CASE WHEN ?5 THEN ?3 ELSE default_account_id END WHERE id = ?4",
                         {sqlite::optional_int(db::given(in.birth_year)), sqlite::optional_int(in.projection_end_year),
                          sqlite::optional_int(db::given(in.default_account_id)), *id, db::sent(in.default_account_id),
                          db::sent(in.birth_year)}));
        !up) {
      return std::unexpected(up.error());
    }
    // The row was found a moment ago inside this transaction, so a failing
    // read here is a database fault, reported as such.
    auto stmt = db::from_sqlite(
        conn.prepare("SELECT id, birth_year, projection_end_year, default_account_id, created_at, updated_at "
                     "FROM user_settings WHERE id = ?1"));
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = db::from_sqlite(stmt->bind_all({*id})); !b) return std::unexpected(b.error());
    auto more = db::from_sqlite(stmt->step());
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::unexpected(WriteError::sqlite(sqlite::no_rows_error()));
    // The two columns that can be cleared are read as optional, so a NULL in them is an ordinary
    // value. The names and their order must match the SELECT above.
    return db::from_sqlite(loader::read_row(*stmt, {{"id", loader::ColumnRead::Int},
                                                    {"birth_year", loader::ColumnRead::OptionalInt},
                                                    {"projection_end_year", loader::ColumnRead::Int},
                                                    {"default_account_id", loader::ColumnRead::OptionalInt},
                                                    {"created_at", loader::ColumnRead::Text},
                                                    {"updated_at", loader::ColumnRead::Text}}));
  });
}

}  // namespace settings
