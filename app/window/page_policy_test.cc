// The window shows its page under the Content-Security-Policy the bridge
// serves it with, both taken from the one definition (app::page_policy): the
// page's own scripts, the inline early start included, still run and draw
// the front end, and a script slipped into the page afterwards does not run;
// the policy the page reports that refusal under is the one defined.
//
// Run in an X server (xvfb-run); exits 0 when every check held.
#include "app/glib/page_policy.h"

#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app.h"
#include "app/assets/assets.h"
#include "app/glib/glib_host.h"
#include "app/window/window_shell.h"
#include "app/window/window_test_start.h"

namespace {

// Once the front end has drawn, slips an inline script into the page and
// reports whether it ran and which policy refused it.
constexpr const char* kProbe = R"((() => {
  if (!(document.getElementById("root")?.childElementCount > 0)) return JSON.stringify({ state: "waiting" });
  if (window.__probe === undefined) {
    window.__probe = null;
    document.addEventListener("securitypolicyviolation", (e) => { window.__probe = e.originalPolicy; });
    const slipped = document.createElement("script");
    slipped.textContent = "window.__slipped = true;";
    document.head.appendChild(slipped);
  }
  const done = window.__slipped === true || window.__probe !== null;
  return JSON.stringify({ state: done ? "done" : "waiting", slipped: window.__slipped === true, policy: window.__probe });
})())";

struct Probe {
  WebKitWebView* view;
  std::string expected_policy;
  int polls_left = 300;  // 60 s at one poll every 200 ms
  int failures = 0;
  bool finished = false;
};

void fail(Probe& probe, const std::string& what) {
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  ++probe.failures;
}

void finish(Probe& probe) {
  probe.finished = true;
  gtk_main_quit();
}

gboolean poll(gpointer data);

void on_probe_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string text;
  if (value != nullptr) {
    char* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
    g_object_unref(value);
  } else {
    text = R"({"state":"waiting"})";
    g_error_free(error);
  }
  const auto answer = nlohmann::json::parse(text, nullptr, false);
  if (answer.is_object() && answer.value("state", "") == "done") {
    if (answer.value("slipped", false)) fail(probe, "a script slipped into the page ran");
    const std::string policy = answer["policy"].is_string() ? answer["policy"].get<std::string>() : "";
    if (policy != probe.expected_policy) {
      fail(probe,
           "the page was refused under \"" + policy + "\", not the defined policy \"" + probe.expected_policy + "\"");
    }
    finish(probe);
    return;
  }
  if (--probe.polls_left <= 0) {
    fail(probe, "the front end did not draw under the policy within a minute: " + text);
    finish(probe);
    return;
  }
  g_timeout_add(200, poll, data);
}

gboolean poll(gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  webkit_web_view_evaluate_javascript(probe.view, kProbe, -1, nullptr, nullptr, nullptr, on_probe_answer, data);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = window::testing::start_window_test(argc, argv, "page-policy");
  if (!started) return 1;
  const std::filesystem::path& work = *started;
  const app::assets::Asset* page = app::assets::find_asset("/index.html");
  if (page == nullptr) {
    std::fprintf(stderr, "FAIL: no page in the asset table\n");
    return 1;
  }

  int failures = 0;
  {
    static app::GlibHost* const host = new app::GlibHost(work / "app-data", [] { gtk_main_quit(); });
    window::Shell shell(*host, work / "app-data");
    Probe probe{shell.view(), app::page_policy(page->bytes)};
    webkit_web_view_load_uri(shell.view(), window::kStartAddress);
    gtk_widget_show_all(shell.window());
    app::startup_gate(*host);
    g_timeout_add(200, poll, &probe);
    gtk_main();
    failures = probe.failures + (probe.finished ? 0 : 1);
    gtk_widget_destroy(shell.window());
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
