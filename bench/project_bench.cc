// The cost of a projection of the heavy plan over 516 months: the engine
// alone, the answer alone, and the whole `project` command as the window
// calls it (path, settings read, open, load, project, JSON text).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/app.h"
#include "bench/command_host.h"
#include "bench/command_loop.h"
#include "bench/floor_report.h"
#include "bench/heavy_plan.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"
#include "engine/engine.h"

namespace {

using bench::BenchHost;
using bench::current_month;

const engine::Date kEnd = engine::make_date(2069, 1, 1);

// One plan file for the whole run, made on first use.
const std::string& plan_path() {
  static const std::string path = bench::make_heavy_plan_file("merivane-heavy-plan-bench.db");
  return path;
}

void BM_RunProjection(benchmark::State& state) {
  auto plan = loader::load_plan(plan_path(), current_month(), std::nullopt);
  if (!plan) {
    state.SkipWithError(loader::loader_error_text(plan.error()).c_str());
    return;
  }
  std::size_t months = 0;
  for (auto _ : state) {
    auto projection = engine::run_projection(*plan, current_month(), kEnd);
    months = projection.months.size();
    benchmark::DoNotOptimize(projection);
  }
  state.counters["months"] = static_cast<double>(months);
}
BENCHMARK(BM_RunProjection)->Unit(benchmark::kMillisecond);

void BM_LoadPlan(benchmark::State& state) { bench::time_plan_load(state, plan_path()); }
BENCHMARK(BM_LoadPlan)->Unit(benchmark::kMillisecond);

void BM_ProjectAnswer(benchmark::State& state) {
  auto plan = loader::load_plan(plan_path(), current_month(), std::nullopt);
  if (!plan) {
    state.SkipWithError(loader::loader_error_text(plan.error()).c_str());
    return;
  }
  auto projection = engine::run_projection(*plan, current_month(), kEnd);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = loader::project_answer(projection);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ProjectAnswer)->Unit(benchmark::kMillisecond);

void BM_ProjectCommand(benchmark::State& state) {
  BenchHost host(plan_path());
  bench::time_project_command(state, host, {{"req", nlohmann::json::object()}});
}
BENCHMARK(BM_ProjectCommand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
