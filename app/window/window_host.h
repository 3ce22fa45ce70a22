// The window program's host: GTK's main loop is the main thread.
#pragma once

#include <filesystem>

#include "app/app.h"

namespace window {

class WindowHost : public app::Host {
 public:
  explicit WindowHost(std::filesystem::path app_data_dir) : dir_(std::move(app_data_dir)) {}
  std::filesystem::path app_data_dir() override { return dir_; }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int code) override;
  void post_to_main(std::function<void()> fn) override;
  int exit_code() const { return exit_code_; }

 private:
  std::filesystem::path dir_;
  int exit_code_ = 0;
};

}  // namespace window
