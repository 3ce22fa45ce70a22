// The bill commands on the heavy plan through the dispatcher, open included:
// the amount-change preview of a seasonal bill (five loads and projections
// of the plan per call) and a create followed by a delete.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/app.h"
#include "bench/command_host.h"
#include "bench/heavy_plan.h"
#include "db-writer/db_writer.h"
#include "engine/engine.h"

namespace {

using bench::call;
using bench::current_month;

// The static is set up on the first call alone, so both benchmarks and their repetitions work on
// one plan file.
const std::string& plan_path() {
  static const std::string path = bench::make_heavy_plan_file("merivane-heavy-plan-bill-bench.db");
  return path;
}

// Answers 0 when the file does not open or the query yields no value, and the benchmark takes 0 to
// mean that there is no such bill.
std::int64_t seasonal_bill() {
  auto conn = sqlite::Connection::open(plan_path(), sqlite::OpenMode::ReadOnly);
  if (!conn) return 0;
  return conn
      ->query_int(
          "SELECT id FROM bills WHERE is_seasonal = 1 AND is_active = 1 AND sandbox_session_id IS NULL "
          "ORDER BY id LIMIT 1")
      .value_or(0);
}

void BM_PreviewSeasonalBillChange(benchmark::State& state) {
  const std::int64_t bill = seasonal_bill();
  if (bill == 0) {
    state.SkipWithError("the heavy plan has no seasonal bill");
    return;
  }
  // Adding the month to a year_month carries over the year's end, so a run in December 2026 gives
  // 1 January 2027.
  const engine::Date next =
      (std::chrono::year_month{current_month().year(), current_month().month()} + std::chrono::months{1}) /
      std::chrono::day{1};
  const nlohmann::json args = {
      {"body", {{"bill_id", bill}, {"effective_month", engine::month_text(next)}, {"amount", 123.45}, {"count", 2}}}};
  for (auto _ : state) {
    auto reply = call(plan_path(), "preview_bill_change", args);
    if (!reply.ok) {
      state.SkipWithError(reply.json.c_str());
      return;
    }
    benchmark::DoNotOptimize(reply);
  }
}
// One iteration for each repetition, so each of the five figures is the time of a single preview.
BENCHMARK(BM_PreviewSeasonalBillChange)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_CreateThenDeleteBill(benchmark::State& state) {
  // Makes the plan file before the timed loop; otherwise the first create would be charged for
  // writing it.
  plan_path();
  const nlohmann::json create = {
      {"body",
       {{"label", "Bench bill"}, {"default_amount", 42.5}, {"start_month", engine::month_text(current_month())}}}};
  for (auto _ : state) {
    auto created = call(plan_path(), "create_bill", create);
    if (!created.ok) {
      state.SkipWithError(created.json.c_str());
      return;
    }
    // The delete is given the id this pass's create answered, so it is aimed at the new bill and
    // not at one the heavy plan came with.
    auto id = nlohmann::json::parse(created.json)["id"];
    auto deleted = call(plan_path(), "delete_bill", {{"billId", id}});
    if (!deleted.ok) {
      state.SkipWithError(deleted.json.c_str());
      return;
    }
  }
}
BENCHMARK(BM_CreateThenDeleteBill)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
