// What a window test does before its first window: the process set up as the
// program sets itself up, GTK started on the test's display, and a plan in a
// fresh folder of its own. Answers the folder, or nothing (said on stderr)
// when there is no display or no folder.
#pragma once

#include <gtk/gtk.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"

namespace window::testing {

inline std::optional<std::filesystem::path> start_window_test(int& argc, char**& argv, const std::string& name) {
  app::keep_new_files_private();
  app::disable_instance_detection();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "FAIL: cannot open the display\n");
    return std::nullopt;
  }
  std::string folder = "/tmp/merivane-" + name + "-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "FAIL: cannot make a folder under /tmp\n");
    return std::nullopt;
  }
  const std::filesystem::path work(folder);
  ::setenv("MERIVANE_DB", (work / "plan.db").c_str(), 1);
  return work;
}

}  // namespace window::testing
