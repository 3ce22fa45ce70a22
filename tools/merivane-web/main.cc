// merivane-web: serves the embedded front end and every command on 127.0.0.1
// only, so that an ordinary browser (the end-to-end tests drive Chromium) runs
// the page against the real back end. A developer and test tool beside the
// window program; it shares the asset table and the dispatcher with it.
//
// Usage: merivane-web [--port N]. Prints "http://127.0.0.1:PORT/" on the first
// line of standard output. MERIVANE_DB and XDG_DATA_HOME choose the plan file
// and the application data folder, as for the window.
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/assets/assets.h"
#include "app/bridge.h"
#include "app/glib/glib_host.h"
#include "db-writer/db_writer.h"

namespace {

// The page's window.merivane: the same contract as in the window, over HTTP.
// A rejection reaches the page as the value the back end rejected with.
constexpr std::string_view kBridgeScript = R"(<script>
(() => {
  if (window.merivane) return;
  const invoke = async (name, args) => {
    const response = await fetch("/__merivane/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ name, args: args === undefined ? {} : args }),
    });
    const envelope = await response.json();
    if (envelope.ok) return envelope.value;
    throw envelope.error;
  };
  Object.defineProperty(window, "merivane", { value: Object.freeze({ invoke }), enumerable: true });
})();
</script>
)";

constexpr std::string_view kInvokePath = "/__merivane/invoke";

struct Server {
  app::GlibHost* host;
  std::string origin;        // "http://127.0.0.1:PORT"
  std::string local_origin;  // "http://localhost:PORT", the same server
};

// The page with the bridge placed before the page's own scripts: right after
// the opening head tag.
std::string page_with_bridge(std::string_view page) {
  std::string lower(page);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t at = lower.find("<head");
  if (at != std::string::npos) at = lower.find('>', at);
  std::size_t insert = at == std::string::npos ? lower.find("<script") : at + 1;
  if (insert == std::string::npos) insert = 0;
  std::string out(page.substr(0, insert));
  out += kBridgeScript;
  out += page.substr(insert);
  return out;
}

void set_body(SoupServerMessage* msg, guint status, const char* type, std::string_view body) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
  soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void serve_asset(SoupServerMessage* msg, std::string_view path) {
  const app::assets::Asset* asset = app::assets::find_asset(path);
  if (asset == nullptr) {
    set_body(msg, 404, "text/plain", "asset not found: " + std::string(path));
    return;
  }
  if (asset->path == "/index.html") {
    set_body(msg, 200, std::string(asset->mime_type).c_str(), page_with_bridge(asset->bytes));
  } else {
    set_body(msg, 200, std::string(asset->mime_type).c_str(), asset->bytes);
  }
}

// One call: answered at once, or later from the main loop (the two commands
// that run as tasks). The message is paused meanwhile.
struct PendingCall {
  SoupServerMessage* msg;
  bool returned = false;  // the handler has returned and paused the message
  bool settled = false;
};

void serve_invoke(Server& server, SoupServerMessage* msg) {
  // Only the served page may call: a page of another site in the same
  // browser must not reach the commands.
  const char* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin");
  if (origin != nullptr && server.origin != origin && server.local_origin != origin) {
    set_body(msg, 403, "text/plain", "forbidden");
    return;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  std::string request(body->data ? body->data : "", static_cast<std::size_t>(body->length));

  auto pending = std::make_shared<PendingCall>(PendingCall{SOUP_SERVER_MESSAGE(g_object_ref(msg))});
  app::dispatch_request(*server.host, request, [pending](app::Reply reply) {
    if (pending->settled) return;
    pending->settled = true;
    set_body(pending->msg, 200, "application/json", app::reply_envelope(reply));
    if (pending->returned) soup_server_message_unpause(pending->msg);
    g_object_unref(pending->msg);
  });
  if (!pending->settled) {
    soup_server_message_pause(msg);
    pending->returned = true;
  }
}

void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  auto& server = *static_cast<Server*>(data);
  const std::string_view method = soup_server_message_get_method(msg);
  if (path == kInvokePath) {
    if (method != "POST") return set_body(msg, 405, "text/plain", "POST only");
    return serve_invoke(server, msg);
  }
  if (method != "GET" && method != "HEAD") return set_body(msg, 405, "text/plain", "GET only");
  serve_asset(msg, path);
}

int usage() {
  std::fputs("usage: merivane-web [--port N]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  guint port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      std::string_view n = argv[++i];
      if (std::from_chars(n.data(), n.data() + n.size(), port).ec != std::errc() || port > 65535) return usage();
    } else {
      return usage();
    }
  }

  auto dir = db::app_data_dir();
  if (!dir) {
    std::fprintf(stderr, "merivane-web: app_data_dir: %s\n", dir.error().c_str());
    return 1;
  }
  // Both live until the process ends: a task still running at the end may
  // post its answer to the host.
  static GMainLoop* const loop = g_main_loop_new(nullptr, FALSE);
  static app::GlibHost* const host_ptr = new app::GlibHost(*dir, [] { g_main_loop_quit(loop); });
  app::GlibHost& host = *host_ptr;
  // Runs beside a real copy of the program without blocking on it.
  app::disable_instance_detection();
  app::startup_gate(host);

  SoupServer* soup = soup_server_new("server-header", "merivane-web", nullptr);
  Server server{&host, {}, {}};
  soup_server_add_handler(soup, nullptr, handle, &server, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(soup, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::fprintf(stderr, "merivane-web: cannot listen on 127.0.0.1:%u: %s\n", port, error->message);
    g_error_free(error);
    return 1;
  }
  GSList* uris = soup_server_get_uris(soup);
  const int bound = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  server.origin = "http://127.0.0.1:" + std::to_string(bound);
  server.local_origin = "http://localhost:" + std::to_string(bound);
  std::printf("%s/\n", server.origin.c_str());
  std::fflush(stdout);

  auto quit = [](gpointer data) -> gboolean {
    static_cast<app::GlibHost*>(data)->request_exit(0);
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, &host);
  g_unix_signal_add(SIGINT, quit, &host);
  g_main_loop_run(loop);

  soup_server_disconnect(soup);
  g_object_unref(soup);
  return host.exit_code();
}
