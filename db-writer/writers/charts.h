// Saved charts: a named chart configuration with an ordered list of series,
// each drawing one account, income stream or bill, or a plan-wide total.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db-writer/clearable.h"
#include "db-writer/write_error.h"
#include "sqlite/sqlite.h"

namespace charts {

struct ChartSeriesInput {
  std::optional<std::int64_t> source_id;
  std::string series_type;
  std::optional<std::string> label_override;
  std::optional<std::string> color_hex;
  std::int64_t show_sandbox_overlay = 0;
  std::int64_t sort_order = 0;
};

struct ChartInput {
  std::string label;
  std::string chart_type = "line";
  std::optional<std::int64_t> date_range_months;
  // Any non-zero value first clears every chart's default flag.
  std::int64_t is_default = 0;
  std::optional<std::int64_t> sandbox_session_id;
  std::optional<std::string> notes;
  std::vector<ChartSeriesInput> series;
};

// Absent fields keep their column; nothing can be cleared to null.
struct ChartUpdate {
  std::optional<std::string> label;
  std::optional<std::string> chart_type;
  db::Clearable<std::int64_t> date_range_months;
  // Exactly 1 first clears every chart's default flag.
  std::optional<std::int64_t> is_default;
  db::Clearable<std::int64_t> sandbox_session_id;
  db::Clearable<std::string> notes;
};

// Exactly "line", "bar", "stacked_area"; else Invalid "chart_type must be one
// of [...]" with the list written as JSON strings.
db::WriteResult<void> check_chart_type(std::string_view type);
// Exactly "account", "income_stream", "bill", "net_worth", "total_income",
// "total_expenses"; else Invalid "series_type must be one of [...]".
db::WriteResult<void> check_series_type(std::string_view type);

// One `chart_series` row selected as id, chart_id, series_type, source_id,
// label_override, color_hex, show_sandbox_overlay, sort_order; a column of
// another storage class is the SQLite layer's read error.
sqlite::Result<nlohmann::json> chart_series_row(const sqlite::Statement& row);

// The chart with its "series" in sort_order. A missing chart (any failure of
// its own read) is "chart {} not found"; a series row that fails to read is
// Sqlite. No transaction of its own.
db::WriteResult<nlohmann::json> get_chart(sqlite::Connection& conn, std::int64_t id);
db::WriteResult<nlohmann::json> add_chart_series(sqlite::Connection& conn, std::int64_t chart_id,
                                                 const ChartSeriesInput& in);
// Every type is checked before the transaction, so a bad series writes
// nothing, the chart included.
db::WriteResult<nlohmann::json> create_chart(sqlite::Connection& conn, const ChartInput& in);
db::WriteResult<nlohmann::json> update_chart(sqlite::Connection& conn, std::int64_t id, const ChartUpdate& in);
// The chart's series go with it by the schema's cascade.
db::WriteResult<void> delete_chart(sqlite::Connection& conn, std::int64_t id);
// Invalid "chart {} not found" for a chart that is not there,
// "chart_series {} not found" for a series that is not the chart's.
db::WriteResult<void> delete_chart_series(sqlite::Connection& conn, std::int64_t chart_id, std::int64_t series_id);

}  // namespace charts
