// What the command benchmarks share: the heavy plan file each program makes
// once, and the dispatcher called the way the window calls it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "engine/engine.h"

namespace bench {

// The first of the current month by the system clock.
engine::Date current_month();

// Writes the heavy plan to `file_name` in the temporary folder (replacing
// it), runs `extend` on the new file and answers its path. A benchmark cannot
// go on without its plan, so a failure ends the program with the reason.
std::string make_heavy_plan_file(
    std::string_view file_name, const std::function<std::expected<void, std::string>(const std::string&)>& extend = {});

// A host with no window on the plan file `plan`, on the day `today` (none:
// the system clock's today): posted work runs at once.
class BenchHost : public app::Host {
 public:
  explicit BenchHost(std::string plan, std::optional<engine::Date> today = std::nullopt)
      : plan_(std::move(plan)), today_(today) {}
  std::expected<std::filesystem::path, std::string> app_data_dir() override {
    return std::filesystem::temp_directory_path();
  }
  std::expected<std::string, std::string> plan_path() override { return plan_; }
  engine::Date today() override { return today_ ? *today_ : app::system_today(); }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int) override {}
  void post_to_main(std::function<void()> fn) override { fn(); }

 private:
  std::string plan_;
  std::optional<engine::Date> today_;
};

// One command through the dispatcher on the plan file `plan`, on the day
// `today` (none: the system clock's today).
app::Reply call(const std::string& plan, std::string_view name, const nlohmann::json& args,
                std::optional<engine::Date> today = std::nullopt);

// Gives the heavy plan `plan` five cards a payoff plan may take, through the
// commands on the day `today` (none: the system clock's today): its
// pay-in-full card (9) is switched to "minimum" and a fifth card, "Store
// card", is created. Answers the fifth card's id, or the command that was
// refused and its rejection.
std::expected<std::int64_t, std::string> add_fifth_card(const std::string& plan,
                                                        std::optional<engine::Date> today = std::nullopt);

// Ends a benchmark program whose set-up command was refused.
[[noreturn]] void die(std::string_view what, const app::Reply& reply);

}  // namespace bench
