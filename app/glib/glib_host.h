// The host of the programs that run a GLib main loop (the window and the
// loopback bridge): the loop's thread is the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/app.h"

namespace app {

// Runs `fn` once on the default main context at the GLib `priority`
// (G_PRIORITY_DEFAULT, G_PRIORITY_DEFAULT_IDLE, ...); safe from any thread.
void run_on_main_loop(int priority, std::function<void()> fn);

class GlibHost : public Host {
 public:
  // `quit` ends the program's main loop (gtk_main_quit, g_main_loop_quit).
  GlibHost(std::filesystem::path app_data_dir, std::function<void()> quit)
      : dir_(std::move(app_data_dir)), quit_(std::move(quit)) {}
  std::expected<std::filesystem::path, std::string> app_data_dir() override { return dir_; }
  std::expected<std::string, std::string> plan_path() override { return plan_path_from_environment(dir_); }
  engine::Date today() override { return system_today(); }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int code) override;
  void post_to_main(std::function<void()> fn) override;
  int exit_code() const { return exit_code_; }

 private:
  std::filesystem::path dir_;
  std::function<void()> quit_;
  int exit_code_ = 0;
};

}  // namespace app
