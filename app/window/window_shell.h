// The window of the desktop program: a GTK window titled "Merivane" whose
// web view shows the embedded front end (served through the merivane:
// scheme) and sends every command through a script message handler to the
// dispatcher. The program `merivane` shows one; the window benchmark builds
// the same one and adds its own scripts and message handler to it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/glib/glib_host.h"

namespace window {

inline constexpr const char* kStartAddress = "merivane://app/index.html";

// A handler of the messages a page script posts to
// window.webkit.messageHandlers[name]: `on_message` gets the posted text and a
// reply to settle the script's promise with, now or later, once.
struct MessageHandler {
  std::string name;
  std::function<void(std::string text, std::function<void(const std::string&)> reply)> on_message;
};

// What a program adds to the window besides the bridge: scripts injected at
// document start into the top frame after it, in order, and message handlers.
struct ShellExtras {
  std::vector<std::string> user_scripts;
  std::vector<MessageHandler> handlers;
};

// The web context (its data kept under `app_data_dir`), the page's scheme,
// the bridge to `host` and the web view in its window, made and not yet
// shown. The host and the shell must outlive the window.
class Shell {
 public:
  Shell(app::GlibHost& host, const std::filesystem::path& app_data_dir, ShellExtras extras = {});
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The window; null once destroyed.
  GtkWidget* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // What the window's close (its delete-event) does: asks the page, which
  // asks the user while a form holds a typed, unsaved value, and destroys the
  // window once the page answers that it may close.
  void request_close();

 private:
  // Cancelled with the shell, so a late answer of the page finds nothing.
  GCancellable* closing_ = g_cancellable_new();
  WebKitWebsiteDataManager* data_manager_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  // Each handler lives as long as the signal connected to it.
  std::vector<std::unique_ptr<MessageHandler>> handlers_;
};

}  // namespace window
