// The cost of the transfer form's preview on the heavy plan, as the window
// calls it: the whole `preview_transfer` command through the dispatcher
// (path, open for writing, write, load, project to December of the year 40
// years on, roll back, answer). The form asks again 400 ms after each pause
// in typing, so each run has to stay well inside that.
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

// One plan file for the whole run, made on first use.
const std::string& make_plan() {
  static const std::string path = bench::make_heavy_plan_file("merivane-heavy-plan-transfer-bench.db");
  return path;
}

void run_preview(benchmark::State& state, const nlohmann::json& body) {
  BenchHost host(make_plan());
  bench::time_command(state, host, "preview_transfer", {{"body", body}}, [](const std::string&) {});
}

// A new monthly sweep of everything above 5,000 from checking into savings.
void BM_PreviewNewAboveTransfer(benchmark::State& state) {
  run_preview(state, {{"create",
                       {{"from_account_id", 1},
                        {"to_account_id", 5},
                        {"frequency", "monthly"},
                        {"amount_mode", "above"},
                        {"keep_at_least", 5000},
                        {"start_month", engine::month_text(current_month())}}}});
}
BENCHMARK(BM_PreviewNewAboveTransfer)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// A different amount next month only, for an existing fixed transfer.
void BM_PreviewOneMonthChange(benchmark::State& state) {
  run_preview(state, {{"change",
                       {{"transfer_id", 2},
                        {"effective_month", engine::month_text(engine::add_months(current_month(), 1))},
                        {"kind", "amount"},
                        {"value", 300},
                        {"one_month", true}}}});
}
BENCHMARK(BM_PreviewOneMonthChange)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
