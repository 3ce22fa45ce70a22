#include "app/window/window_shell.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/app.h"
#include "app/assets/assets.h"
#include "app/bridge.h"
#include "app/glib/page_policy.h"
#include "app/window/window_icon.h"
#include "db-writer/db_writer.h"

namespace window {
namespace {

constexpr const char* kScheme = "merivane";
// The page itself, in the asset table.
constexpr std::string_view kPagePath = "/index.html";

// The page's window.merivane, injected before any script of the page. The
// answer travels as the envelope text, so a rejection object stays an object.
constexpr const char* kBridgeScript = R"((() => {
  if (window.merivane) return;
  const handler = window.webkit.messageHandlers.merivane;
  const invoke = (name, args) =>
    handler.postMessage(JSON.stringify({ name, args: args === undefined ? {} : args })).then((text) => {
      const envelope = JSON.parse(text);
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    });
  // The window asks the page before it closes (`mayClose`, evaluated by the
  // window): the page's asker, once it has set one, answers whether it may.
  // Without an asker, or with one that fails, it may.
  let closeAsked = null;
  const onCloseAsked = (ask) => {
    closeAsked = typeof ask === "function" ? ask : null;
  };
  const mayClose = async () => {
    if (closeAsked === null) return true;
    try {
      return (await closeAsked()) !== false;
    } catch {
      return true;
    }
  };
  // "embedded": the page runs in this window, which serves its files from
  // memory.
  Object.defineProperty(window, "merivane", {
    value: Object.freeze({ invoke, embedded: true, onCloseAsked, mayClose }),
    enumerable: true,
  });
})();)";

// What the window evaluates in the page when asked to close.
constexpr const char* kMayCloseCall = "return await window.merivane.mayClose();";

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const app::assets::Asset* asset = app::assets::find_asset(path ? path : "/");
  if (asset == nullptr) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes are embedded in the program and live as long as it does.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  const std::string mime(asset->mime_type);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  if (asset->path == kPagePath) {
    // The page runs under the same policy as the bridge serves it with; the
    // bridge script is injected by the view itself, not written in the page.
    static const std::string policy = app::page_policy(asset->bytes);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The text a page script posted, and a reply that settles its promise with a
// string once. The reply may come later, so it and its JavaScript context are
// held until then.
std::function<void(const std::string&)> held_reply(JSCValue* value, WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  auto settled = std::make_shared<bool>(false);
  return [reply, context, settled](const std::string& text) {
    if (*settled) return;
    *settled = true;
    JSCValue* result = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    g_object_unref(context);
    webkit_script_message_reply_unref(reply);
  };
}

std::string posted_text(JSCValue* value) {
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// One call from the page. The reply may come later (the two commands that
// run as tasks answer through the main loop).
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& host = *static_cast<app::GlibHost*>(data);
  std::string request = posted_text(value);
  app::Responder respond = [answer_with = held_reply(value, reply)](app::Reply answer) {
    answer_with(app::reply_envelope(answer));
  };
  // The command runs once the window has drawn what the page painted before
  // sending it (an idle of lower priority than GTK's redraw; calls still run
  // in the order sent). The page asks for the whole projection as soon as its
  // first view is painted, and working that out first kept the view off the
  // screen meanwhile.
  app::run_on_main_loop(G_PRIORITY_DEFAULT_IDLE, [&host, request = std::move(request), respond = std::move(respond)] {
    app::dispatch_request(host, request, respond);
  });
  return TRUE;
}

gboolean on_extra_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const auto& handler = *static_cast<const MessageHandler*>(data);
  handler.on_message(posted_text(value), held_reply(value, reply));
  return TRUE;
}

// The bridge is injected into every page the view shows: the view must never
// leave the embedded front end, or another site's page could send commands.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri ? uri : "";
  if (address.starts_with("merivane:") || address == "about:blank") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The window is asked to close (its ✕, the window manager): the page asks
// first while a form holds a typed, unsaved value, and the window closes once
// the page answers that it may. A page that cannot answer (none loaded, its
// process gone) lets it close.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Shell*>(data)->request_close();
  return TRUE;
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

Shell::Shell(app::GlibHost& host, const std::filesystem::path& app_data_dir, ShellExtras extras) {
  // Local storage (the page's display settings) must survive a restart.
  const std::string data_dir = (app_data_dir / "webview").string();
  const std::string cache_dir = (app_data_dir / "webview-cache").string();
  // The web view's own processes write there: an earlier release left the
  // folders and what is in them readable by everyone.
  for (const std::string& folder : {data_dir, cache_dir}) (void)db::make_private_folders(folder, db::Below::Private);
  data_manager_ = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                  cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data_manager_);
  webkit_web_context_register_uri_scheme(context_, kScheme, serve_asset, nullptr, nullptr);
  // A module script from a bundler loads only from a secure, CORS-enabled
  // scheme.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  content_ = webkit_user_content_manager_new();
  add_script(content_, kBridgeScript);
  for (const std::string& script : extras.user_scripts) add_script(content_, script);
  g_signal_connect(content_, "script-message-with-reply-received::merivane", G_CALLBACK(on_message), &host);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "merivane", nullptr);
  for (MessageHandler& extra : extras.handlers) {
    const auto& handler = *handlers_.emplace_back(std::make_unique<MessageHandler>(std::move(extra)));
    const std::string signal = "script-message-with-reply-received::" + handler.name;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_extra_message), const_cast<MessageHandler*>(&handler));
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler.name.c_str(), nullptr);
  }

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_, nullptr));
  // The web process draws the page itself and hands the window finished
  // pictures, never through a GL compositor. Without a GPU that compositor
  // renders in software, and the frame that first showed the Dashboard
  // reached the window only once the page had read the whole projection after
  // it: the window stayed blank one to three seconds longer. The page (forms,
  // lists, one SVG chart) has nothing a GPU would draw faster.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "Merivane");
  gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 800);
  static const auto icon_pixels = window_icon_pixels();
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(icon_pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize,
                                             kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window_), icon);
  g_object_unref(icon);
  GdkGeometry min_size{};
  min_size.min_width = 900;
  min_size.min_height = 600;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &min_size, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<Shell*>(data)->window_ = nullptr; }), this);
}

void Shell::request_close() {
  if (window_ == nullptr) return;
  // Asked again while the page's question is up: the page answers both calls
  // alike, and the first answer closes the window.
  webkit_web_view_call_async_javascript_function(
      view_, kMayCloseCall, -1, nullptr, nullptr, nullptr, closing_,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;  // the shell is gone
        }
        const bool may = value == nullptr || !jsc_value_is_boolean(value) || jsc_value_to_boolean(value);
        if (value != nullptr) g_object_unref(value);
        if (error != nullptr) g_error_free(error);
        auto& shell = *static_cast<Shell*>(data);
        if (may && shell.window_ != nullptr) gtk_widget_destroy(shell.window_);
      },
      this);
}

Shell::~Shell() {
  g_cancellable_cancel(closing_);
  g_object_unref(closing_);
  g_object_unref(content_);
  g_object_unref(context_);
  g_object_unref(data_manager_);
}

}  // namespace window
