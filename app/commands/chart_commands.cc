// Saved charts and their series. There is no list command: the page keeps
// the charts it made.
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using nlohmann::json;
using Work = WorkAnswer;

// One series object, read by `in` (the body's reader, or an entry's of the
// chart's list). A missing source id is none, a missing flag or order 0.
std::expected<charts::ChartSeriesInput, CommandError> read_chart_series_input(BodyReader in) {
  auto type = in.text("series_type");
  if (!type) return std::unexpected(in.missing("series_type"));
  charts::ChartSeriesInput series{.source_id = in.integer("source_id"),
                                  .series_type = std::move(*type),
                                  .label_override = in.text("label_override"),
                                  .color_hex = in.text("color_hex"),
                                  .show_sandbox_overlay = in.flag("show_sandbox_overlay").value_or(0),
                                  .sort_order = in.integer("sort_order").value_or(0)};
  if (in.finish()) return std::unexpected(*in.refusal());
  return series;
}

// The elements in order; the first that does not read ends the list with its
// message.
std::expected<std::vector<charts::ChartSeriesInput>, CommandError> read_chart_series_list(const json& array) {
  std::vector<charts::ChartSeriesInput> out;
  for (std::size_t i = 0; i < array.size(); ++i) {
    auto s = read_chart_series_input(BodyReader::entry(array[i], "series", i));
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

Work create_chart(sqlite::Connection& conn, const json& body) {
  BodyReader in(body);
  // The series are read before the label, so a bad series is reported first.
  std::vector<charts::ChartSeriesInput> series;
  if (const json* given = in.list("series")) {
    auto list = read_chart_series_list(*given);
    if (!list) return std::unexpected(std::move(list.error()));
    series = std::move(*list);
  }
  auto label = in.text("label");
  if (!label) return std::unexpected(in.missing("label"));
  charts::ChartInput chart{.label = std::move(*label),
                           .chart_type = in.text("chart_type").value_or("line"),
                           .date_range_months = in.integer("date_range_months"),
                           .is_default = in.flag("is_default").value_or(0),
                           .sandbox_session_id = in.integer("sandbox_session_id"),
                           .notes = in.note("notes"),
                           .series = std::move(series)};
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("create_chart", charts::create_chart(conn, chart));
}

Work update_chart(sqlite::Connection& conn, std::int64_t id, const json& body) {
  BodyReader in(body, Reading::Change);
  charts::ChartUpdate change{.label = in.text("label"),
                             .chart_type = in.text("chart_type"),
                             .date_range_months = in.integer_clearable("date_range_months"),
                             .is_default = in.flag("is_default"),
                             .sandbox_session_id = in.integer_clearable("sandbox_session_id"),
                             .notes = in.note_clearable("notes")};
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("update_chart", charts::update_chart(conn, id, change));
}

// The body itself is the one series added.
Work add_chart_series(sqlite::Connection& conn, std::int64_t chart_id, const json& body) {
  auto series = read_chart_series_input(BodyReader(body));
  if (!series) return std::unexpected(std::move(series.error()));
  return writer_answer("add_chart_series", charts::add_chart_series(conn, chart_id, *series));
}

}  // namespace

CommandRows chart_commands() {
  constexpr auto kWrite = Access::Write;
  return {
      command<create_chart>("create_chart", kWrite, arg::body),
      command<update_chart>("update_chart", kWrite, arg::id("chartId"), arg::body),
      command<charts::delete_chart>("delete_chart", kWrite, arg::id("chartId")),
      command<add_chart_series>("add_chart_series", kWrite, arg::id("chartId"), arg::body),
      command<charts::delete_chart_series>("delete_chart_series", kWrite, arg::id("chartId"), arg::id("seriesId")),
  };
}

}  // namespace app
