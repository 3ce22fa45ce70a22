// The two preview benchmarks print their figure beside its floor: the heavy
// plan read from its file (open and load), which every command that projects
// the plan does before anything else. Both run as repetitions, and the
// summary line compares their medians.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/command_host.h"
#include "db-loader/db_loader.h"

namespace bench {

// The plan at `path` loaded as a command loads it, once an iteration: the
// preview benchmarks' floor and the projection benchmark's load alone.
inline void time_plan_load(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    auto plan = loader::load_plan(path, current_month(), std::nullopt);
    if (!plan) {
      state.SkipWithError(loader::loader_error_text(plan.error()).c_str());
      return;
    }
    benchmark::DoNotOptimize(plan);
  }
}

// Keeps the median real time of each benchmark, in milliseconds, while the
// console shows the runs as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median" && run.time_unit == benchmark::kMillisecond)
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

// BENCHMARK_MAIN for a figure with a floor: runs the benchmarks, then prints
// the figure's median beside the floor's, their ratio and the target.
inline int run_beside_floor(int argc, char** argv, const std::string& figure, const std::string& floor,
                            double target_ms) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto mine = reporter.medians.find(figure);
  const auto least = reporter.medians.find(floor);
  if (mine == reporter.medians.end() || least == reporter.medians.end()) return 0;  // filtered out
  std::printf("%s median %.2f ms, floor (the plan's load) %.2f ms, ratio %.2f; target <= %.0f ms: %s\n", figure.c_str(),
              mine->second, least->second, mine->second / least->second, target_ms,
              mine->second <= target_ms ? "met" : "not met");
  return 0;
}

}  // namespace bench
