// generate-heavy-plan DB_PATH [JOURNAL_PATH]: writes the benchmark plan as a
// plan file around the current month, and optionally its journal form.
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "bench/heavy_plan.h"

namespace {

constexpr std::string_view kUsage =
    "usage: generate-heavy-plan DB_PATH [JOURNAL_PATH]\n"
    "       generate-heavy-plan --help\n"
    "Writes the benchmark plan around the current month as a plan file at\n"
    "DB_PATH (replacing it) and, when JOURNAL_PATH is given, the same plan as\n"
    "a journal there.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (auto arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  // A path is never taken for an option: one that starts with "-" can be
  // given as "./-name".
  for (auto arg : args) {
    if (arg.starts_with("-")) {
      std::cerr << "generate-heavy-plan: unknown option " << arg << "\n" << kUsage;
      return 2;
    }
  }
  if (args.empty() || args.size() > 2) {
    std::cerr << kUsage;
    return 2;
  }
  const auto current = engine::month_start(app::system_today());
  if (auto r = bench::write_heavy_plan(argv[1], current); !r) {
    std::cerr << "generate-heavy-plan: " << r.error() << "\n";
    return 1;
  }
  if (args.size() == 2) {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << bench::heavy_plan_journal(current);
    if (!out) {
      std::cerr << "generate-heavy-plan: cannot write " << argv[2] << "\n";
      return 1;
    }
  }
  return 0;
}
