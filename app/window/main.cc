// merivane: the desktop program. One window titled "Merivane" whose webview
// shows the embedded front end (served through the merivane: scheme) and
// sends every command through a script message handler to the dispatcher.
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/glib/glib_host.h"
#include "app/window/window_shell.h"

namespace {

[[noreturn]] void fail_start(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything makes a file: the web view's local storage and caches
  // are made by its own processes, which inherit the umask.
  app::keep_new_files_private();
  // A plain GTK main loop rather than a unique application: a second launch
  // must reach the start-up gate, not be folded into the first copy.
  if (!gtk_init_check(&argc, &argv)) fail_start("Failed to setup app: cannot open the display");

  auto dir = app::user_app_data_dir();
  if (!dir) fail_start(fmt::format("Failed to setup app: app_data_dir: {}", dir.error()));
  // Never freed: worker threads may still post answers while the process ends.
  static app::GlibHost* const host = new app::GlibHost(*dir, [] { gtk_main_quit(); });

  window::Shell shell(*host, *dir);
  // Closing the only window ends the program with 0.
  g_signal_connect(shell.window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

  webkit_web_view_load_uri(shell.view(), window::kStartAddress);
  gtk_widget_show_all(shell.window());

  // Before the loop runs, so it finishes before any call from the page.
  app::startup_gate(*host);
  gtk_main();

  return host->exit_code();
}
