// The floor of the window's cold start: the least a WebKitGTK window of the
// program's size can do, a web view of the default context showing a short
// static page. It draws without a GL compositor, as the program's window
// does, so it is not slowed by a cost the program does not pay. It is
// launched and watched exactly as the real window is, so the gap between the
// two is the part that is ours.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// Some text and a coloured block, so its first drawing is seen the same way as
// the program's (text and shapes, not one flat colour).
constexpr const char* kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Floor</title></head>
<body style="margin:0;font-family:sans-serif;background:#fbfaf7;color:#24302b">
<div style="display:flex;height:100vh">
<nav style="width:220px;background:#24302b;color:#f3efe6;padding:24px">Floor<br>A bare web view</nav>
<main style="padding:32px"><h1>A static page</h1><p>Shown by a default WebKitGTK web view.</p>
<div style="width:480px;height:160px;background:#d9774b;border-radius:12px"></div></main>
</div></body></html>)";

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "WebKit floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
