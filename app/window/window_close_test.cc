// Closing the window (as its ✕ or the window manager does: a delete-event)
// drops nothing typed without asking. With a value typed in an open form the
// page asks "Close without saving what you typed?": Cancel keeps the window
// and the value, Confirm closes it. With nothing typed it closes at once.
//
// Run in an X server (xvfb-run); exits 0 when every check held.
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/glib/glib_host.h"
#include "app/window/window_shell.h"
#include "app/window/window_test_start.h"

namespace {

// What the steps' scripts share: the question when it is drawn, and the
// value of the new account's name field.
constexpr const char* kHelpers = R"(
const question = () => [...document.querySelectorAll('[role="dialog"]')].find(
  (d) => d.querySelector("h2")?.textContent === "Close without saving what you typed?");
const button = (root, text) => [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
const nameField = () => {
  const label = [...document.querySelectorAll("label")].find((l) => l.textContent.trim().startsWith("Account name"));
  return label ? document.getElementById(label.htmlFor) : null;
};
)";

// One step: `script` runs in the page until it answers true (it may act on
// the page as it does); then `after` runs in the program.
struct Step {
  std::string what;
  std::string script;
  std::function<void()> after;
  // The window must be closed by the end of this step (else it must stand).
  bool closes = false;
};

struct Run {
  window::Shell* shell;
  std::vector<Step> steps;
  std::size_t at = 0;
  int polls_left = 300;  // 60 s a step at one poll every 200 ms
  int failures = 0;
};

void fail(Run& run, const std::string& what) {
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  ++run.failures;
}

gboolean poll(gpointer data);

void next_poll(Run& run) {
  if (--run.polls_left <= 0) {
    fail(run, "timed out: " + run.steps[run.at].what);
    gtk_main_quit();
    return;
  }
  g_timeout_add(200, poll, &run);
}

void step_done(Run& run) {
  const Step& step = run.steps[run.at];
  if (step.after) step.after();
  run.polls_left = 300;
  if (++run.at == run.steps.size()) {
    gtk_main_quit();
    return;
  }
  g_timeout_add(200, poll, &run);
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  const bool done = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (run.polls_left == 1) {
    // The last poll of a step that did not end: what the page answered.
    char* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
    std::fprintf(stderr, "the page answered: %s\n", text ? text : error ? error->message : "");
    g_free(text);
  }
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  if (done) {
    step_done(run);
  } else {
    next_poll(run);
  }
}

gboolean poll(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  const Step& step = run.steps[run.at];
  if (step.closes) {
    if (run.shell->window() == nullptr) {
      step_done(run);
    } else {
      next_poll(run);
    }
    return G_SOURCE_REMOVE;
  }
  if (run.shell->window() == nullptr) {
    fail(run, "the window closed before: " + step.what);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  const std::string script = "(() => {" + std::string(kHelpers) + step.script + "})()";
  webkit_web_view_evaluate_javascript(run.shell->view(), script.c_str(), -1, nullptr, nullptr, nullptr, on_answer,
                                      data);
  return G_SOURCE_REMOVE;
}

// Shows a window on the plan and runs `steps` in it; answers the failures.
int run_window(app::GlibHost& host, const std::filesystem::path& app_data, std::vector<Step> steps,
               window::Shell*& shell_out) {
  window::Shell shell(host, app_data);
  shell_out = &shell;
  Run run{&shell, std::move(steps), 0, 300, 0};
  webkit_web_view_load_uri(shell.view(), window::kStartAddress);
  gtk_widget_show_all(shell.window());
  g_timeout_add(200, poll, &run);
  gtk_main();
  const bool finished = run.at == run.steps.size();
  if (shell.window() != nullptr) gtk_widget_destroy(shell.window());
  shell_out = nullptr;
  return run.failures + (finished || run.failures > 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = window::testing::start_window_test(argc, argv, "window-close");
  if (!started) return 1;
  const std::filesystem::path& work = *started;
  const std::filesystem::path app_data = work / "app-data";
  std::filesystem::create_directories(app_data);
  // No update check: it would reach for the network and ask at start-up.
  std::ofstream(app_data / "app-prefs.json")
      << R"({"update_check": false, "skipped_version": null, "last_check": null})";

  static app::GlibHost* const host = new app::GlibHost(app_data, [] { gtk_main_quit(); });
  app::startup_gate(*host);
  window::Shell* shell = nullptr;
  const auto close_window = [&shell] { gtk_window_close(GTK_WINDOW(shell->window())); };
  // Confirm closes the window: the window may be gone before the page's
  // answer to a script that clicks it arrives, and a step waiting on that
  // answer would read the close as one that came too soon. So the click is
  // sent on its own, answered by nobody, once a step has seen the question.
  const auto choose_confirm = [&shell] {
    const std::string script = "(() => {" + std::string(kHelpers) + R"(button(question(), "Confirm").click(); })())";
    webkit_web_view_evaluate_javascript(shell->view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  };

  // A new account's name typed, then the window closed twice: Cancel, then
  // Confirm.
  int failures = run_window(
      *host, app_data,
      {
          {"the Accounts view opens",
           R"(const b = document.querySelector('nav button[data-view="accounts"]'); b?.click(); return !!b;)", nullptr,
           false},
          {"the new account form opens",
           R"(if (nameField()) return true; const b = [...document.querySelectorAll("button")].find(
                (x) => x.textContent.includes("Add account")); b?.click(); return false;)",
           nullptr, false},
          {"a name is typed",
           R"(const f = nameField(); f.focus();
              Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(f, "Unsaved gym");
              f.dispatchEvent(new Event("input", { bubbles: true })); return true;)",
           close_window, false},
          {"closing with a value typed asks, and Cancel is chosen",
           R"(const q = question(); if (!q) return false; button(q, "Cancel").click(); return true;)", nullptr, false},
          {"Cancel keeps the window and what was typed",
           R"(return !question() && nameField()?.value === "Unsaved gym";)", close_window, false},
          {"closing again asks", R"(return !!question();)", choose_confirm, false},
          {"Confirm is chosen, and it closes the window", "", nullptr, true},
      },
      shell);

  // Nothing typed: the window closes without a question.
  failures +=
      run_window(*host, app_data,
                 {
                     {"the page is drawn", R"(return !!document.querySelector('nav button[data-view="accounts"]');)",
                      close_window, false},
                     {"closing with nothing typed closes at once", "", nullptr, true},
                 },
                 shell);

  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
