// Shared plumbing of the readers: error lifting, statement set-up, and the
// schema-tolerance probe. Private to the loader.
#pragma once

#ifndef MERIVANE_DB_LOADER_INSIDE
#error "db-loader's own header: outside the module include db-loader/db_loader.h"
#endif

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db-loader/db_loader.h"

namespace loader {

// Lifts a database-layer result into a loader result, or returns early.
#define LOADER_TRY(var, expr)                                              \
  auto var##_result_ = (expr);                                             \
  if (!var##_result_) return std::unexpected(lift(var##_result_.error())); \
  auto var = std::move(*var##_result_)

#define LOADER_CHECK(expr)                                                   \
  do {                                                                       \
    auto check_result_ = (expr);                                             \
    if (!check_result_) return std::unexpected(lift(check_result_.error())); \
  } while (0)

inline LoaderError lift(const sqlite::Error& e) { return LoaderError::sqlite(e); }
inline LoaderError lift(const LoaderError& e) { return e; }

// The bound value of an optional sandbox: NULL selects the live rows alone.
inline sqlite::Value sandbox_value(std::optional<engine::Id> sandbox) {
  return sandbox ? sqlite::Value{*sandbox} : sqlite::Value{};
}

// Prepares `sql` and binds all of `params`.
sqlite::Result<sqlite::Statement> prepare_bound(sqlite::Connection& conn, std::string_view sql,
                                                const std::vector<sqlite::Value>& params);

// The column's own name when `SELECT column FROM table` compiles, else
// "NULL", so that files from before a column was added still load.
std::string probe_column(sqlite::Connection& conn, std::string_view table, std::string_view column);

// True when `sql` compiles on this connection (the statement never runs).
bool compiles(sqlite::Connection& conn, std::string_view sql);

// A stored frequency must be one of `known` (the engine's list for the
// item's kind): a text the engine does not know is refused, never read as
// some other schedule. `item` names the row for the user ("bill 3 \"Rent\"").
LoadResult<void> check_stored_frequency(std::string_view item, std::string_view frequency,
                                        std::span<const std::string_view> known);

// A stored date text through the strict date parser.
LoadResult<engine::Date> parse_stored_date(const std::string& text);
LoadResult<std::optional<engine::Date>> parse_optional_date(const std::optional<std::string>& text);
LoadResult<std::optional<engine::Date>> parse_pay_anchor_date(const std::optional<std::string>& text);

// A stored month-of-year: 1 to 12, anything else absent.
std::optional<std::int64_t> month_of_year(std::optional<std::int64_t> stored);

}  // namespace loader
