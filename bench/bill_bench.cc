// The bill commands on the heavy plan through the dispatcher, open included:
// the amount-change preview of a seasonal bill (five loads and projections
// of the plan per call) and a create followed by a delete.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/app.h"
#include "bench/heavy_plan.h"
#include "db-writer/db_writer.h"
#include "engine/engine.h"

namespace {

engine::Date current_month() { return engine::month_start(db::today_source().local_today()); }

const std::string& plan_path() {
  static const std::string path = [] {
    auto p = (std::filesystem::temp_directory_path() / "merivane-heavy-plan-bill-bench.db").string();
    if (auto r = bench::write_heavy_plan(p, current_month()); !r) {
      std::cerr << "heavy plan: " << r.error() << "\n";
      std::exit(1);
    }
    setenv("MERIVANE_DB", p.c_str(), 1);
    return p;
  }();
  return path;
}

class BenchHost : public app::Host {
 public:
  std::filesystem::path app_data_dir() override { return std::filesystem::temp_directory_path(); }
  std::string version() override { return "1.3.8"; }
  void request_exit(int) override {}
  void post_to_main(std::function<void()> fn) override { fn(); }
};

app::Reply call(std::string_view name, const nlohmann::json& args) {
  BenchHost host;
  app::Reply reply;
  app::dispatch(host, name, args, [&](app::Reply r) { reply = std::move(r); });
  return reply;
}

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
  const engine::Date next =
      (std::chrono::year_month{current_month().year(), current_month().month()} + std::chrono::months{1}) /
      std::chrono::day{1};
  const nlohmann::json args = {
      {"body", {{"bill_id", bill}, {"effective_month", engine::month_text(next)}, {"amount", 123.45}, {"count", 2}}}};
  for (auto _ : state) {
    auto reply = call("preview_bill_change", args);
    if (!reply.ok) {
      state.SkipWithError(reply.json.c_str());
      return;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_PreviewSeasonalBillChange)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_CreateThenDeleteBill(benchmark::State& state) {
  plan_path();
  const nlohmann::json create = {
      {"body",
       {{"label", "Bench bill"}, {"default_amount", 42.5}, {"start_month", engine::month_text(current_month())}}}};
  for (auto _ : state) {
    auto created = call("create_bill", create);
    if (!created.ok) {
      state.SkipWithError(created.json.c_str());
      return;
    }
    auto id = nlohmann::json::parse(created.json)["id"];
    auto deleted = call("delete_bill", {{"billId", id}});
    if (!deleted.ok) {
      state.SkipWithError(deleted.json.c_str());
      return;
    }
  }
}
BENCHMARK(BM_CreateThenDeleteBill)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
