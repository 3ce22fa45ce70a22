// The timed loop of the `project` command as the window calls it, which the
// projection and what-if benchmarks share.
#pragma once

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "app/app.h"

namespace bench {

// Runs `project` with `args` through the dispatcher on `host` once an
// iteration and counts the answer's bytes; a refusal ends the benchmark with
// its text.
inline void time_project_command(benchmark::State& state, app::Host& host, const nlohmann::json& args) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    app::Reply reply;
    app::dispatch(host, "project", args, [&](app::Reply r) { reply = std::move(r); });
    if (!reply.ok) {
      state.SkipWithError(reply.json.c_str());
      return;
    }
    bytes = reply.json.size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace bench
