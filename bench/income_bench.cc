// The cost of the Income view's preview on the heavy plan, as the view calls
// it while the user types: `preview_income_change` for a baseline stream,
// next month, a new amount and 24 more months, through the dispatcher (path,
// write-open, three load-and-project runs, two reads, JSON text).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/app.h"
#include "bench/command_host.h"
#include "bench/command_loop.h"
#include "bench/heavy_plan.h"
#include "db-writer/db_writer.h"
#include "engine/engine.h"

namespace {

using bench::BenchHost;
using bench::current_month;

const std::string& plan_path() {
  static const std::string path = bench::make_heavy_plan_file("merivane-heavy-plan-income-bench.db");
  return path;
}

// The lowest-id live stream of the baseline scenario.
std::int64_t baseline_stream() {
  auto conn = sqlite::Connection::open(plan_path(), sqlite::OpenMode::ReadOnly);
  if (!conn) return 0;
  return conn
      ->query_int(
          "SELECT s.id FROM income_streams s JOIN scenarios c ON c.id = s.scenario_id "
          "WHERE c.is_baseline = 1 AND s.sandbox_session_id IS NULL ORDER BY s.id LIMIT 1")
      .value_or(0);
}

void BM_PreviewIncomeChangeCommand(benchmark::State& state) {
  const auto stream_id = baseline_stream();
  if (stream_id == 0) {
    state.SkipWithError("no baseline stream in the heavy plan");
    return;
  }
  BenchHost host(plan_path());
  const nlohmann::json args = {{"body",
                                {{"income_stream_id", stream_id},
                                 {"effective_month", engine::month_text(engine::add_months(current_month(), 1))},
                                 {"new_amount", 4321.5},
                                 {"count", 24}}}};
  std::size_t entries = 0;
  bench::time_command(state, host, "preview_income_change", args,
                      [&](const std::string& answer) { entries = nlohmann::json::parse(answer)["onward"].size(); });
  state.counters["onward_entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_PreviewIncomeChangeCommand)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
