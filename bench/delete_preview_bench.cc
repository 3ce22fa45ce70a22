// The delete preview of a monthly live bill on the heavy plan, the whole
// command through the dispatcher: the write-open, two loads and projections
// of the plan, the in-memory copy with the delete, and the month walk.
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
    auto p = (std::filesystem::temp_directory_path() / "merivane-heavy-plan-delete-preview-bench.db").string();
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
    last = call("preview_delete", args);
    if (!last.ok) {
      state.SkipWithError(last.json.c_str());
      return;
    }
    benchmark::DoNotOptimize(last);
  }
  state.counters["change_count"] = nlohmann::json::parse(last.json)["change_count"].get<double>();
}
BENCHMARK(BM_PreviewDeleteMonthlyBill)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

}  // namespace

BENCHMARK_MAIN();
