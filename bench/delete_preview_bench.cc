// The delete preview of a monthly live bill on the heavy plan, the whole
// command through the dispatcher: the write-open, two loads and projections
// of the plan, the in-memory copy with the delete, and the month walk;
// printed beside its floor, the plan's load alone.
#include <benchmark/benchmark.h>

#include "app/app.h"
#include "bench/command_host.h"
#include "bench/floor_report.h"
#include "db-writer/db_writer.h"
#include "engine/engine.h"

namespace {

using bench::call;

const std::string& plan_path() {
  static const std::string path = bench::make_heavy_plan_file("merivane-heavy-plan-delete-preview-bench.db");
  return path;
}

std::int64_t monthly_bill() {
  auto conn = sqlite::Connection::open(plan_path(), sqlite::OpenMode::ReadOnly);
  if (!conn) return 0;
  return conn
      ->query_int(
          "SELECT id FROM bills WHERE frequency = 'monthly' AND is_active = 1 AND sandbox_session_id IS NULL "
          "AND end_month IS NULL AND pay_to_account_id IS NULL ORDER BY id LIMIT 1")
      .value_or(0);
}

void BM_PreviewDeleteMonthlyBill(benchmark::State& state) {
  const std::int64_t bill = monthly_bill();
  if (bill == 0) {
    state.SkipWithError("the heavy plan has no open-ended monthly bill");
    return;
  }
  const nlohmann::json args = {{"body", {{"what", "bill"}, {"id", bill}}}};
  app::Reply last;
  for (auto _ : state) {
    last = call(plan_path(), "preview_delete", args);
    if (!last.ok) {
      state.SkipWithError(last.json.c_str());
      return;
    }
    benchmark::DoNotOptimize(last);
  }
  state.counters["change_count"] = nlohmann::json::parse(last.json)["change_count"].get<double>();
}
BENCHMARK(BM_PreviewDeleteMonthlyBill)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

void BM_LoadPlanFloor(benchmark::State& state) { bench::time_plan_load(state, plan_path()); }
BENCHMARK(BM_LoadPlanFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_beside_floor(argc, argv, "BM_PreviewDeleteMonthlyBill", "BM_LoadPlanFloor", 20.0);
}
