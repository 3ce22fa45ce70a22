#include "app/glib/glib_host.h"

#include <glib.h>

namespace app {

void GlibHost::request_exit(int code) {
  exit_code_ = code;
  quit_();
}

void run_on_main_loop(int priority, std::function<void()> fn) {
  // g_idle_add is safe from any thread and runs on the default context,
  // which the main loop iterates.
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GlibHost::post_to_main(std::function<void()> fn) { run_on_main_loop(G_PRIORITY_DEFAULT, std::move(fn)); }

}  // namespace app
