// The host of the loopback bridge: the GLib main loop is its main thread.
#pragma once

#include <glib.h>

#include <filesystem>

#include "app/app.h"

namespace web {

class WebHost : public app::Host {
 public:
  WebHost(std::filesystem::path app_data_dir, GMainLoop* loop) : dir_(std::move(app_data_dir)), loop_(loop) {}
  std::filesystem::path app_data_dir() override { return dir_; }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int code) override;
  void post_to_main(std::function<void()> fn) override;
  int exit_code() const { return exit_code_; }

 private:
  std::filesystem::path dir_;
  GMainLoop* loop_;
  int exit_code_ = 0;
};

}  // namespace web
