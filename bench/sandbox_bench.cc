// `project` of a what-if session against the live `project`, both as the
// window calls them, on one copy of the heavy plan to which a session of 5
// income streams and 10 bills is added through the sandbox writers. The
// session's projection should cost little more than the live one (the
// loader reads the session's rows beside the live ones): the program prints
// both medians and their ratio after the runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "app/app.h"
#include "bench/command_host.h"
#include "bench/command_loop.h"
#include "bench/heavy_plan.h"
#include "db-writer/db_writer.h"
#include "engine/engine.h"

namespace {

using bench::BenchHost;
using bench::current_month;

std::string month_text(engine::Date d) { return engine::date_text(d); }

// The session's id in the plan file of this run.
std::int64_t session_id = 0;

std::expected<void, std::string> add_session(const std::string& path) {
  auto conn = db::open_rw(path, current_month());
  if (!conn) return std::unexpected(conn.error().text());
  auto session = sandboxes::create_sandbox(*conn, {"What if", std::nullopt, std::nullopt, 0});
  if (!session) return std::unexpected(session.error().text());
  session_id = (*session)["id"];
  const std::string start = month_text(current_month());
  for (int i = 0; i < 5; ++i) {
    sandboxes::SandboxStreamInput s;
    s.label = "Side " + std::to_string(i);
    s.amount = 400 + 50 * i;
    s.frequency = i % 2 == 0 ? "monthly" : "every_2_weeks";
    if (s.frequency == "every_2_weeks") s.pay_anchor_date = engine::date_text(current_month());
    s.start_month = start;
    s.deposit_account_id = 1 + i % 4;
    s.escalation_rate = 0.02;
    if (auto r = sandboxes::create_sandbox_stream(*conn, session_id, s); !r) return std::unexpected(r.error().text());
  }
  for (int i = 0; i < 10; ++i) {
    sandboxes::SandboxBillInput b;
    b.label = "Trial " + std::to_string(i);
    b.default_amount = 20 + 15 * i;
    b.frequency = i % 3 == 0 ? "quarterly" : "monthly";
    b.start_month = start;
    b.pay_from_account_id = 1 + i % 4;
    if (auto r = sandboxes::create_sandbox_bill(*conn, session_id, b); !r) return std::unexpected(r.error().text());
  }
  return {};
}

// One copy of the heavy plan for the whole run, made on first use; the
// shared heavy-plan file of the other benchmarks is not touched.
const std::string& plan_file() {
  static const std::string path = bench::make_heavy_plan_file("merivane-sandbox-bench.db", add_session);
  return path;
}

void run_project(benchmark::State& state, bool with_session) {
  BenchHost host(plan_file());
  nlohmann::json req = nlohmann::json::object();
  if (with_session) req["sandbox_id"] = session_id;
  bench::time_project_command(state, host, {{"req", req}});
}

void BM_ProjectCommand(benchmark::State& state) { run_project(state, false); }
void BM_ProjectSandboxCommand(benchmark::State& state) { run_project(state, true); }
BENCHMARK(BM_ProjectCommand)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_ProjectSandboxCommand)->Unit(benchmark::kMillisecond)->Repetitions(9);

// Keeps the median real time of each benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto live = reporter.medians.find("BM_ProjectCommand");
  auto session = reporter.medians.find("BM_ProjectSandboxCommand");
  if (live != reporter.medians.end() && session != reporter.medians.end() && live->second > 0) {
    std::cout << "median live project: " << live->second << " ms, with the session: " << session->second
              << " ms, ratio " << session->second / live->second << "\n";
  }
  return 0;
}
