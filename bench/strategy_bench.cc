// The payoff preview as the Prune page asks it: `strategy_preview` through
// the dispatcher on a copy of the heavy plan with five eligible cards (its
// pay-in-full card switched to "minimum" and a fifth card created, both
// through the commands) and a budget above the minimums, so that every
// cascade pass of the plan runs. Printed beside its floor, the plan's load
// alone. Beside it, the cards and the order recommended for that budget
// (`strategy_cards`), which the page asks again after each preview; and the
// same on the heavy plan with four cards (its pay-in-full card switched to
// "minimum", no fifth card), where every order of the cards is ranked.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "bench/command_host.h"
#include "bench/floor_report.h"
#include "bench/heavy_plan.h"
#include "db-writer/db_writer.h"
#include "engine/engine.h"

namespace {

using bench::call;
using bench::die;

const std::string& plan_path() {
  static const std::string path = bench::make_heavy_plan_file("merivane-strategy-bench.db");
  return path;
}

// The body of the preview, made once: the plan file with five cards and a
// budget 1500 above their combined minimums.
const nlohmann::json& preview_body() {
  static const nlohmann::json body = [] {
    auto fifth_id = bench::add_fifth_card(plan_path());
    if (!fifth_id) {
      std::cerr << fifth_id.error() << "\n";
      std::exit(1);
    }
    nlohmann::json order = {12, 10, 11, 9, *fifth_id};
    auto minimums = call(plan_path(), "strategy_preview", {{"body", {{"attack_order", order}}}});
    if (!minimums.ok) die("strategy_preview", minimums);
    const double budget = nlohmann::json::parse(minimums.json)["monthly_budget"].get<double>() + 1500.0;
    return nlohmann::json{{"attack_order", order}, {"monthly_budget", budget}};
  }();
  return body;
}

void BM_StrategyPreview(benchmark::State& state) {
  const auto& body = preview_body();
  std::size_t entries = 0;
  for (auto _ : state) {
    auto r = call(plan_path(), "strategy_preview", {{"body", body}});
    if (!r.ok) {
      state.SkipWithError(r.json.c_str());
      return;
    }
    entries = nlohmann::json::parse(r.json)["schedule_entries"].size();
  }
  // One attack payment and one cascade per card paid off before the last.
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_StrategyPreview)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The heavy plan with four cards a payoff plan may take, made once.
const std::string& four_card_plan() {
  static const std::string path = [] {
    std::string made = bench::make_heavy_plan_file("merivane-strategy-bench-four.db");
    auto mode =
        call(made, "cc_set_mode", {{"accountId", 9}, {"body", {{"mode", "minimum"}, {"confirm_wipe_schedule", true}}}});
    if (!mode.ok) die("cc_set_mode", mode);
    return made;
  }();
  return path;
}

// The cards and their recommended order at the preview's budget, on the plan
// `plan` makes: with five cards the search's shortlist is ranked, with four
// every order.
void BM_StrategyCards(benchmark::State& state, const std::string& (*plan)()) {
  const nlohmann::json args = {{"monthly_budget", preview_body()["monthly_budget"]}};
  std::size_t recommended = 0;
  for (auto _ : state) {
    auto r = call(plan(), "strategy_cards", args);
    if (!r.ok) {
      state.SkipWithError(r.json.c_str());
      return;
    }
    recommended = nlohmann::json::parse(r.json)["recommended"].size();
  }
  state.counters["recommended"] = static_cast<double>(recommended);
}
BENCHMARK_CAPTURE(BM_StrategyCards, five_cards, &plan_path)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_StrategyCards, four_cards, &four_card_plan)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LoadPlanFloor(benchmark::State& state) { bench::time_plan_load(state, plan_path()); }
BENCHMARK(BM_LoadPlanFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_beside_floor(argc, argv, "BM_StrategyPreview", "BM_LoadPlanFloor", 20.0);
}
