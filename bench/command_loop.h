// The timed loop of a command as the window calls it, which the projection,
// what-if, income and transfer benchmarks share.
#pragma once

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "app/app.h"

namespace bench {

// Runs `command` with `args` through the dispatcher on `host` once an
// iteration and hands each answer's text to `read` inside the timed loop; a
// refusal ends the benchmark with its text.
template <typename Read>
void time_command(benchmark::State& state, app::Host& host, std::string_view command, const nlohmann::json& args,
                  Read read) {
  for (auto _ : state) {
    app::Reply reply;
    app::dispatch(host, command, args, [&](app::Reply r) { reply = std::move(r); });
    if (!reply.ok) {
      state.SkipWithError(reply.json.c_str());
      return;
    }
    read(reply.json);
    benchmark::DoNotOptimize(reply);
  }
}

// `project` with `args`, counting the answer's bytes.
inline void time_project_command(benchmark::State& state, app::Host& host, const nlohmann::json& args) {
  std::size_t bytes = 0;
  time_command(state, host, "project", args, [&](const std::string& answer) { bytes = answer.size(); });
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace bench
