// generate-heavy-plan DB_PATH [JOURNAL_PATH]: writes the benchmark plan as a
// plan file around the current month, and optionally its journal form.
#include <fstream>
#include <iostream>

#include "app/app.h"
#include "bench/heavy_plan.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: generate-heavy-plan DB_PATH [JOURNAL_PATH]\n";
    return 2;
  }
  const auto current = engine::month_start(app::system_today());
  if (auto r = bench::write_heavy_plan(argv[1], current); !r) {
    std::cerr << "generate-heavy-plan: " << r.error() << "\n";
    return 1;
  }
  if (argc == 3) {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << bench::heavy_plan_journal(current);
    if (!out) {
      std::cerr << "generate-heavy-plan: cannot write " << argv[2] << "\n";
      return 1;
    }
  }
  return 0;
}
