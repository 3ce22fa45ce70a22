// What the window benchmarks share: their own X server, child processes, the
// heavy plan with its application data folder, and a median.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace window_bench {

// Prints "PROGRAM: message", ends the X server start_xvfb started, if any, and
// exits with 1.
[[noreturn]] void die(const std::string& message);

std::vector<std::string> current_env();

// Starts argv[0] (a path) with `env`; dies when it cannot.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// The program refuses to open the plan while another copy of it runs under
// the same user (a test elsewhere on the machine, say), and would show its
// question instead of the Dashboard: true while such a copy runs.
bool other_copy_running();

// A private X server on a free display number, with a black root window.
struct Xvfb {
  pid_t pid = 0;
  std::string display;  // ":N"
};
Xvfb start_xvfb();
void stop_xvfb(const Xvfb& xvfb);

// A fresh folder holding the heavy plan (`plan`, written by the
// generate-heavy-plan beside this program) and an XDG data home whose
// application data folder turns the update check off (it would reach for the
// network while the page starts).
struct PlanFolder {
  std::filesystem::path work;       // remove when done
  std::filesystem::path plan;       // work/plan.db
  std::filesystem::path data_home;  // XDG_DATA_HOME
};
PlanFolder make_plan_folder(const std::filesystem::path& bench_dir, const std::string& prefix);

double median(std::vector<double> v);

}  // namespace window_bench
