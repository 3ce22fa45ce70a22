/*
 * Stores chart configurations and the series drawn in them, and reads them back as JSON. The
 * writers first check labels and type words, which needs no database, then do the rest in one
 * transaction: check that the rows referred to exist, write, and read the result back for the
 * answer. `create_chart` and `update_chart` both answer through `get_chart`, so their records have
 * the same shape, and series rows go in through `insert_series` whether they come with a new chart
 * or are added later. Setting a default chart first clears the flag on the others, in that same
 * transaction.
 */
#include "db-writer/writers/charts.h"

#include <fmt/format.h>

#include <array>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"

namespace charts {
namespace {

using db::RowKind;
using db::WriteError;
using db::WriteResult;
using loader::ColumnRead;
using nlohmann::json;

// Stored in the tables' CHECK constraints and sent by the front end; the
// order is the one the messages list.
constexpr std::array<std::string_view, 3> kChartTypes = {"line", "bar", "stacked_area"};
// The first three draw one record and need its id; the last three need none. `source_kind` makes
// that split, so a new word here has to be considered there as well.
constexpr std::array<std::string_view, 6> kSeriesTypes = {"account",   "income_stream", "bill",
                                                          "net_worth", "total_income",  "total_expenses"};

// ["a", "b", "c"]
template <std::size_t N>
std::string quoted_list(const std::array<std::string_view, N>& words) {
  // Builds the list shown in the refusals; the chart types give ["line", "bar", "stacked_area"].
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("\"{}\"", words[i]);
  }
  return out + "]";
}

// Compares exactly, so "Line" is refused where "line" passes. The refusal carries the field's name
// twice, in the text and next to the "choice" tag. The array's length is a template parameter so
// that both word lists can use it.
template <std::size_t N>
WriteResult<void> check_one_of(std::string_view value, const std::array<std::string_view, N>& words,
                               std::string_view field) {
  for (auto w : words) {
    if (w == value) return {};
  }
  return std::unexpected(WriteError::invalid(fmt::format("{} must be one of {}", field, quoted_list(words)),
                                             {"choice", std::string(field)}));
}

// The record a series draws: an account, income stream or bill, by its
// type. A series of a record that does not exist, or of none, would draw
// nothing and could not tell the user why.
std::optional<RowKind> source_kind(std::string_view series_type) {
  // No kind means that the series needs no source. An unknown word ends up there too, which is why
  // the type is checked before a series gets this far.
  if (series_type == "account") return RowKind::Account;
  if (series_type == "income_stream") return RowKind::IncomeStream;
  if (series_type == "bill") return RowKind::Bill;
  return std::nullopt;
}

// Expects a checked series type and an open transaction; both callers see to that. A series that
// draws a record must name it, and the record must exist; the missing id is refused first, under
// the field's own name, so the reference check has an id to look for.
WriteResult<void> insert_series(sqlite::Connection& conn, std::int64_t chart_id, const ChartSeriesInput& s) {
  if (auto kind = source_kind(s.series_type)) {
    if (!s.source_id) return std::unexpected(WriteError::required("source_id"));
    if (auto found = db::check_references(conn, *kind, {s.source_id}); !found) return found;
  }
  return db::from_sqlite(
      conn.execute("INSERT INTO chart_series (chart_id, series_type, source_id, label_override, color_hex, "
                   "show_sandbox_overlay, sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                   {chart_id, s.series_type, sqlite::optional_int(s.source_id), sqlite::optional_text(s.label_override),
                    sqlite::optional_text(s.color_hex), s.show_sandbox_overlay, s.sort_order}));
}

// Ends with a line break so that callers can append their FROM clause directly. The columns are
// the eight that `chart_series_row` reads, in the same order; change the two together.
constexpr std::string_view kSeriesColumns =
    "SELECT id, chart_id, series_type, source_id, label_override,\n"
    "color_hex, show_sandbox_overlay, sort_order\n";

// In SQL an UPDATE or DELETE that matches no row is no error, so the writers ask here first in
// order to refuse an unknown chart.
WriteResult<void> check_chart_exists(sqlite::Connection& conn, std::int64_t id) {
  return db::check_exists(conn, "SELECT id FROM chart_configurations WHERE id = ?1", RowKind::Chart, id);
}

// Has no WHERE clause, so the flag goes from the charts of what-if sessions too. It must run
// before the new default is written, or it would wipe that one as well.
WriteResult<void> clear_default_flags(sqlite::Connection& conn) {
  return db::from_sqlite(conn.execute("UPDATE chart_configurations SET is_default = 0"));
}

}  // namespace

WriteResult<void> check_chart_type(std::string_view type) { return check_one_of(type, kChartTypes, "chart_type"); }

WriteResult<void> check_series_type(std::string_view type) { return check_one_of(type, kSeriesTypes, "series_type"); }

// Reads the row the statement stands on, so call it only after a step that returned a row. The
// optional columns may be NULL; a NULL in one of the others is a failed read.
sqlite::Result<json> chart_series_row(const sqlite::Statement& row) {
  return loader::read_row(row, {{"id", ColumnRead::Int},
                                {"chart_id", ColumnRead::Int},
                                {"series_type", ColumnRead::Text},
                                {"source_id", ColumnRead::OptionalInt},
                                {"label_override", ColumnRead::OptionalText},
                                {"color_hex", ColumnRead::OptionalText},
                                {"show_sandbox_overlay", ColumnRead::Int},
                                {"sort_order", ColumnRead::Int}});
}

// Reads the chart, then its series in `sort_order`, and puts them under "series". It opens no
// transaction itself: inside a writer's transaction it sees the rows just written.
WriteResult<json> get_chart(sqlite::Connection& conn, std::int64_t id) {
  auto chart = db::read_record_by_id(conn, "chart_configurations", id,
                                     {{"id", ColumnRead::Int},
                                      {"label", ColumnRead::Text},
                                      {"chart_type", ColumnRead::Text},
                                      {"date_range_months", ColumnRead::OptionalInt},
                                      {"is_default", ColumnRead::Int},
                                      {"sandbox_session_id", ColumnRead::OptionalInt},
                                      {"notes", ColumnRead::OptionalText},
                                      {"created_at", ColumnRead::Text},
                                      {"updated_at", ColumnRead::Text}},
                                     RowKind::Chart);
  if (!chart) return chart;

  auto stmt = db::from_sqlite(
      conn.prepare(fmt::format("{}FROM chart_series WHERE chart_id = ?1 ORDER BY sort_order", kSeriesColumns)));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = db::from_sqlite(stmt->bind_all({id})); !b) return std::unexpected(b.error());
  // Starts as an empty array, so a chart without series answers [] and not null.
  json series = json::array();
  // A step either fails, yields a row or reports the end. One unreadable series fails the whole
  // read, so the caller never gets a shortened list.
  while (true) {
    auto more = db::from_sqlite(stmt->step());
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto row = db::from_sqlite(chart_series_row(*stmt));
    if (!row) return std::unexpected(row.error());
    series.push_back(std::move(*row));
  }
  (*chart)["series"] = std::move(series);
  return chart;
}

// Answers the new series alone, not the chart. The row is read back from the table, so the answer
// shows what was stored.
WriteResult<json> add_chart_series(sqlite::Connection& conn, std::int64_t chart_id, const ChartSeriesInput& in) {
  if (auto ok = check_series_type(in.series_type); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    if (auto found = check_chart_exists(conn, chart_id); !found) return std::unexpected(found.error());
    if (auto ins = insert_series(conn, chart_id, in); !ins) return std::unexpected(ins.error());
    auto stmt = db::from_sqlite(conn.prepare(fmt::format("{}FROM chart_series WHERE id = ?1", kSeriesColumns)));
    if (!stmt) return std::unexpected(stmt.error());
    // The id is that of the connection's latest insert, so no other insert may come between
    // `insert_series` and this line.
    if (auto b = db::from_sqlite(stmt->bind_all({conn.last_insert_rowid()})); !b) return std::unexpected(b.error());
    auto more = db::from_sqlite(stmt->step());
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::unexpected(WriteError::sqlite(sqlite::no_rows_error()));
    return db::from_sqlite(chart_series_row(*stmt));
  });
}

// The types of the whole list are checked before the transaction starts, so a bad word in the last
// series costs no writes. The sources are checked one at a time as the series go in.
WriteResult<json> create_chart(sqlite::Connection& conn, const ChartInput& in) {
  if (auto ok = db::check_label(in.label); !ok) return std::unexpected(ok.error());
  if (auto ok = check_chart_type(in.chart_type); !ok) return std::unexpected(ok.error());
  for (const auto& s : in.series) {
    if (auto ok = check_series_type(s.series_type); !ok) return std::unexpected(ok.error());
  }
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    if (auto found = db::check_references(conn, RowKind::SandboxSession, {in.sandbox_session_id}); !found) {
      return std::unexpected(found.error());
    }
    // Done before the insert, so the new row keeps its own flag.
    if (in.is_default != 0) {
      if (auto cleared = clear_default_flags(conn); !cleared) return std::unexpected(cleared.error());
    }
    if (auto ins = db::from_sqlite(
            conn.execute("INSERT INTO chart_configurations (label, chart_type, date_range_months, is_default, "
                         "sandbox_session_id, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                         {in.label, in.chart_type, sqlite::optional_int(in.date_range_months), in.is_default,
                          sqlite::optional_int(in.sandbox_session_id), sqlite::optional_text(in.notes)}));
        !ins) {
      return std::unexpected(ins.error());
    }
    // Kept in a variable because each series insert below changes the connection's last row id;
    // read later, it would be a series id.
    const std::int64_t id = conn.last_insert_rowid();
    for (const auto& s : in.series) {
      if (auto ins = insert_series(conn, id, s); !ins) return std::unexpected(ins.error());
    }
    return get_chart(conn, id);
  });
}

// Changes the chart's own fields and leaves its series as they are. A field that is absent keeps
// its column.
WriteResult<json> update_chart(sqlite::Connection& conn, std::int64_t id, const ChartUpdate& in) {
  if (auto ok = db::check_label(in.label); !ok) return std::unexpected(ok.error());
  if (in.chart_type) {
    if (auto ok = check_chart_type(*in.chart_type); !ok) return std::unexpected(ok.error());
  }
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    if (auto found = check_chart_exists(conn, id); !found) return std::unexpected(found.error());
    if (auto found = db::check_references(conn, RowKind::SandboxSession, {db::given(in.sandbox_session_id)}); !found) {
      return std::unexpected(found.error());
    }
    // Sending 0 only takes the flag off this chart; the others are touched just when this one
    // becomes the default.
    if (in.is_default == 1) {
      if (auto cleared = clear_default_flags(conn); !cleared) return std::unexpected(cleared.error());
    }
    // COALESCE serves the fields that cannot be emptied: NULL means keep. For the three that can,
    // a NULL alone would be ambiguous, so the flags ?8 to ?10 say whether the field was sent.
    // Notes sent empty bind ?6 NULL and ?10 true and are cleared; notes not sent bind ?10 false
    // and stay. The values are listed by parameter number, not by their place in the SQL, so the
    // id comes seventh.
    if (auto up = db::from_sqlite(conn.execute(
            "UPDATE chart_configurations SET label = COALESCE(?1, label), chart_type = COALESCE(?2, chart_type), "
            "date_range_months = CASE WHEN ?8 THEN ?3 ELSE date_range_months END, "
            "is_default = COALESCE(?4, is_default), "
            "sandbox_session_id = CASE WHEN ?9 THEN ?5 ELSE sandbox_session_id END, "
            "notes = CASE WHEN ?10 THEN ?6 ELSE notes END WHERE id = ?7",
            {sqlite::optional_text(in.label), sqlite::optional_text(in.chart_type),
             sqlite::optional_int(db::given(in.date_range_months)), sqlite::optional_int(in.is_default),
             sqlite::optional_int(db::given(in.sandbox_session_id)), sqlite::optional_text(db::given(in.notes)), id,
             db::sent(in.date_range_months), db::sent(in.sandbox_session_id), db::sent(in.notes)}));
        !up) {
      return std::unexpected(up.error());
    }
    return get_chart(conn, id);
  });
}

WriteResult<void> delete_chart(sqlite::Connection& conn, std::int64_t id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    if (auto found = check_chart_exists(conn, id); !found) return found;
    return db::from_sqlite(conn.execute("DELETE FROM chart_configurations WHERE id = ?1", {id}));
  });
}

// The chart is checked first, so an unknown chart is reported as such and not as a missing series.
// The DELETE matches both ids: a series belonging to another chart is not removed through this
// one.
WriteResult<void> delete_chart_series(sqlite::Connection& conn, std::int64_t chart_id, std::int64_t series_id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    if (auto found = check_chart_exists(conn, chart_id); !found) return found;
    return db::delete_named_row(conn, "DELETE FROM chart_series WHERE id = ?1 AND chart_id = ?2", {series_id, chart_id},
                                db::RowKind::ChartSeries, series_id);
  });
}

}  // namespace charts
