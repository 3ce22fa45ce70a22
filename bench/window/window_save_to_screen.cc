// window_save_to_screen: how long a save takes until the window shows it, on
// the heavy plan, in the program's own window (the web context, page scheme,
// bridge and settings of window_shell, commands dispatched from the GLib
// loop as the program does), for the three saves bench/save_to_screen.mjs
// times in Chromium:
//
//   bill    on the Bills page, from the click on "Save bill" (answered "Yes,
//           it is already paid") until the new bill's row is drawn;
//   tick    in Cash Flow this month, from the click on a bill's tick until
//           its row is drawn ticked;
//   balance on the Dashboard, from the click on "Update to $…" of a tile's
//           quick update until the tile is drawn with the new balance.
//
//   window_save_to_screen [--rounds N] [--shot FILE.png]
//
// Runs its own Xvfb and writes the heavy plan with generate-heavy-plan beside
// this program, then builds the window in this process with two scripts of
// its own after the bridge: the watch of bench/save_watch.js (the click's own
// event time until the animation frame after the change holds) and a driver
// (save_driver.js) that makes each save N times (10) through the page's DOM
// once the page has settled, times its floor (the save's own commands sent
// again from the page, nothing drawn) and posts both here. --shot writes the
// window's picture as soon as the first new bill's row is drawn.
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/glib/glib_host.h"
#include "app/window/window_shell.h"
#include "bench/window/window_bench.h"
#include "save_scripts.h"

#if defined(__SANITIZE_ADDRESS__)
// A sanitized build: GTK and WebKit hold memory until the process ends.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

using namespace window_bench;
namespace fs = std::filesystem;

constexpr double kTargetMs = 100.0;
constexpr unsigned kGiveUpAfterSeconds = 600;

struct Save {
  const char* kind;
  const char* title;
};
constexpr Save kSaves[] = {
    {"bill", "add a bill (Bills)"},
    {"tick", "tick a bill (Cash Flow)"},
    {"balance", "quick balance update (Dashboard)"},
};

struct Figures {
  std::vector<double> ms;
  std::vector<double> floor;
};

struct Run {
  std::map<std::string, Figures> figures;
  std::optional<std::string> error;
  bool done = false;
};

void set_env(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

// Writes the window's picture as it is on the screen now, as PNG.
void write_shot(GtkWidget* window, const fs::path& file) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
  GError* error = nullptr;
  if (picture == nullptr || !gdk_pixbuf_save(picture, file.c_str(), "png", &error, nullptr)) {
    std::fprintf(stderr, "window_save_to_screen: cannot write %s: %s\n", file.c_str(),
                 error ? error->message : "no picture of the window");
    if (error) g_error_free(error);
  } else {
    std::printf("picture of the Bills page after the first save: %s\n", file.c_str());
  }
  if (picture) g_object_unref(picture);
}

void print_figures(const Run& run, int rounds) {
  std::printf("save until drawn in the window, heavy plan, medians of %d (ms); floor = the save's own commands alone\n",
              rounds);
  for (const Save& save : kSaves) {
    const auto found = run.figures.find(save.kind);
    if (found == run.figures.end() || found->second.ms.empty()) continue;
    const Figures& f = found->second;
    const double m = median(f.ms);
    const double fl = median(f.floor);
    std::printf("%-34s %7.1f  floor %6.1f  ratio %.2f  [%.1f..%.1f]  target <= %.0f: %s\n", save.title, m, fl, m / fl,
                *std::min_element(f.ms.begin(), f.ms.end()), *std::max_element(f.ms.begin(), f.ms.end()), kTargetMs,
                m <= kTargetMs ? "met" : "not met");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10;
  std::optional<fs::path> shot;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rounds" && has_value) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--shot" && has_value) {
      shot = fs::absolute(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: window_save_to_screen [--rounds N] [--shot FILE.png]\n");
      return 2;
    }
  }
  std::error_code ec;
  const fs::path bench_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  const PlanFolder folder = make_plan_folder(bench_dir, "window-save-to-screen");

  // The window in a private X server, with data and cache folders of its own,
  // on its own copy of the heavy plan. The web process inherits all of it.
  const Xvfb xvfb = start_xvfb();
  ::unsetenv("WAYLAND_DISPLAY");
  set_env("DISPLAY", xvfb.display);
  set_env("GDK_BACKEND", "x11");
  set_env("XDG_DATA_HOME", folder.data_home.string());
  set_env("XDG_CACHE_HOME", (folder.work / "cache-home").string());
  set_env("XDG_CONFIG_HOME", (folder.work / "config-home").string());
  set_env("MERIVANE_DB", folder.plan.string());
  if (!gtk_init_check(&argc, &argv)) die("cannot open the display " + xvfb.display);
  auto dir = app::user_app_data_dir();
  if (!dir) die("app_data_dir: " + dir.error());
  for (int waited = 0; other_copy_running(); ++waited) {
    if (waited == 0) std::fprintf(stderr, "window_save_to_screen: waiting for another copy of the program to end\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  Run run;
  // Never freed, as in the program: worker threads may still post answers.
  static app::GlibHost* const host = new app::GlibHost(*dir, [] { gtk_main_quit(); });
  GtkWidget* window = nullptr;
  window::MessageHandler bench{"merivaneBench", [&](std::string text, std::function<void(const std::string&)> reply) {
                                 const auto message = nlohmann::json::parse(text, nullptr, false);
                                 if (message.is_discarded()) {
                                   run.error = "the page posted something that is not JSON: " + text;
                                 } else if (message.contains("error")) {
                                   run.error = message["error"].get<std::string>();
                                 } else if (message.contains("pageError")) {
                                   std::fprintf(stderr, "window_save_to_screen: page error: %s\n",
                                                message["pageError"].get<std::string>().c_str());
                                 } else if (message.contains("done")) {
                                   run.done = true;
                                 } else if (message.contains("shot")) {
                                   // The page waits for the reply, so the window shows the new row
                                   // once its drawing has reached the screen.
                                   auto* later = new std::function<void()>([&, reply] {
                                     write_shot(window, *shot);
                                     reply("");
                                   });
                                   g_timeout_add_full(
                                       G_PRIORITY_DEFAULT, 200,
                                       [](gpointer fn) -> gboolean {
                                         (*static_cast<std::function<void()>*>(fn))();
                                         return G_SOURCE_REMOVE;
                                       },
                                       later, [](gpointer fn) { delete static_cast<std::function<void()>*>(fn); });
                                   return;
                                 } else {
                                   const std::string kind = message.at("kind").get<std::string>();
                                   const double ms = message.at("ms").get<double>();
                                   const double floor = message.at("floor").get<double>();
                                   Figures& f = run.figures[kind];
                                   f.ms.push_back(ms);
                                   f.floor.push_back(floor);
                                   std::printf("%-8s round %2d: %7.1f ms   floor %6.1f ms\n", kind.c_str(),
                                               message.at("round").get<int>() + 1, ms, floor);
                                   std::fflush(stdout);
                                 }
                                 reply("");
                                 if (run.error || run.done) gtk_main_quit();
                               }};
  const std::string config = nlohmann::json{{"rounds", rounds}, {"shot", shot.has_value()}}.dump();
  window::ShellExtras extras{{"window.__benchConfig = " + config + ";", save_scripts::kWatch, save_scripts::kDriver},
                             {std::move(bench)}};
  window::Shell shell(*host, *dir, std::move(extras));
  window = shell.window();
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_widget_destroyed), &window);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   nullptr);
  g_timeout_add_seconds(
      kGiveUpAfterSeconds,
      [](gpointer data) -> gboolean {
        auto& r = *static_cast<Run*>(data);
        if (!r.done && !r.error) r.error = "the saves did not finish within ten minutes";
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &run);

  std::printf("window_save_to_screen: the window under Xvfb %s, %d rounds of each save\n", xvfb.display.c_str(),
              rounds);
  std::fflush(stdout);
  webkit_web_view_load_uri(shell.view(), window::kStartAddress);
  gtk_widget_show_all(window);
  app::startup_gate(*host);
  gtk_main();

  if (!run.error && !run.done) run.error = "the window closed before the saves were done";
  if (!run.error) print_figures(run, rounds);
  if (window != nullptr) gtk_widget_destroy(window);
  stop_xvfb(xvfb);
  fs::remove_all(folder.work, ec);
  if (run.error) die(*run.error);
  return 0;
}
