#include "app/window/window_host.h"

#include <gtk/gtk.h>

namespace window {

void WindowHost::request_exit(int code) {
  exit_code_ = code;
  gtk_main_quit();
}

void WindowHost::post_to_main(std::function<void()> fn) {
  // g_idle_add is safe from any thread; GTK's loop runs the default context.
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace window
