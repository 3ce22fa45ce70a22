// robust-start-plan PATH: writes the plan file the robustness tests start
// from, once per test run, so that the tests running side by side copy it
// rather than each building the large plan again.
#include <cstdio>

#include "robust/harness.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: robust-start-plan PATH\n", stderr);
    return 2;
  }
  const std::string path = argv[1];
  const std::string building = path + ".building";
  if (auto written = robust::write_start_plan(building); !written) {
    std::fprintf(stderr, "robust-start-plan: %s\n", written.error().c_str());
    return 1;
  }
  if (std::rename(building.c_str(), path.c_str()) != 0) {
    std::perror("robust-start-plan: rename");
    return 1;
  }
  return 0;
}
