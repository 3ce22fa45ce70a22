// merivane-web: serves the embedded front end and every command on 127.0.0.1
// only, so that an ordinary browser (the end-to-end tests drive Chromium) runs
// the page against the real back end. A developer and test tool beside the
// window program; it shares the asset table and the dispatcher with it.
//
// Usage: merivane-web [--port N]. Prints "http://127.0.0.1:PORT/?token=SECRET"
// on the first line of standard output. MERIVANE_DB and XDG_DATA_HOME choose
// the plan file and the application data folder, as for the window.
//
// Any user of the machine can reach a loopback port, so the plan is served
// only to whoever was given the address: its secret, made anew at each start,
// comes with the first page load and is kept by the browser in a cookie that
// every later request must carry. A request is refused from its headers alone
// (host, origin, secret, declared size), before its body is read.
#include <fmt/format.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/assets/assets.h"
#include "app/bridge.h"
#include "app/glib/glib_host.h"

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

// What a request must show to be served; fixed once the port is known.
struct Server {
  app::GlibHost* host;
  std::string host_header;  // "127.0.0.1:PORT": the only name the server answers to
  std::string origin;       // "http://127.0.0.1:PORT"
  std::string secret;       // hex, made at start
  std::string cookie_name;  // one per port: two bridges may share a browser
};

// 128 bits from the system's random source, as hex.
std::string make_secret() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// Takes as long for a near miss as for a wild guess, so the secret cannot be
// found a byte at a time from the answer times.
bool same_secret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return diff == 0;
}

// The value of one cookie of a Cookie header ("a=1; b=2"), if it is there.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

// The secret as the first page load carries it, in the address.
std::optional<std::string_view> address_secret(GHashTable* query) {
  if (query == nullptr) return std::nullopt;
  const auto* token = static_cast<const char*>(g_hash_table_lookup(query, "token"));
  if (token == nullptr) return std::nullopt;
  return std::string_view(token);
}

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

void serve_asset(Server& server, SoupServerMessage* msg, std::string_view path, GHashTable* query) {
  const app::assets::Asset* asset = app::assets::find_asset(path);
  if (asset == nullptr) {
    set_body(msg, 404, "text/plain", "asset not found: " + std::string(path));
    return;
  }
  if (address_secret(query)) {
    // The first page load: from here on the browser shows the secret itself,
    // to this server only, and never to a script of the page.
    soup_message_headers_append(
        soup_server_message_get_response_headers(msg), "Set-Cookie",
        (server.cookie_name + "=" + server.secret + "; Path=/; HttpOnly; SameSite=Strict").c_str());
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
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  const std::string_view request(body->data ? body->data : "", static_cast<std::size_t>(body->length));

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

// Answers a request whose body is not to be read (or not to be read further)
// and closes the connection under it. libsoup answers only once it has read
// the whole body, so the answer is written here, straight to the socket.
void answer_and_close(SoupServerMessage* msg, guint status, std::string_view text) {
  GSocket* socket = soup_server_message_get_socket(msg);
  // Chunks already read may still arrive after the cut: one answer only.
  if (socket == nullptr || g_object_get_data(G_OBJECT(msg), "merivane-cut") != nullptr) return;
  g_object_set_data(G_OBJECT(msg), "merivane-cut", GINT_TO_POINTER(1));
  const std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: text/plain\r\nContent-Length: {}\r\nCache-Control: "
      "no-store\r\nConnection: close\r\n\r\n",
      status, soup_status_get_phrase(status), text.size());
  const std::string out = head + std::string(text);
  std::size_t sent = 0;
  while (sent < out.size()) {
    const gssize n = g_socket_send(socket, out.data() + sent, out.size() - sent, nullptr, nullptr);
    if (n <= 0) break;  // a full send buffer: the client was not reading anyway
    sent += static_cast<std::size_t>(n);
  }
  // Reading stops at once: libsoup meets the end of the stream and closes the
  // connection, and the close resets it rather than waiting for a client that
  // is still sending (which would otherwise hang on a full window).
  const linger reset{1, 0};
  ::setsockopt(g_socket_get_fd(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  g_socket_shutdown(socket, TRUE, TRUE, nullptr);
}

// Cuts a body sent in chunks (it declares no size) once it has brought more
// than the largest call.
void limit_chunked_body(SoupServerMessage* msg) {
  auto on_chunk = +[](SoupServerMessage* m, GBytes*, gpointer) {
    if (soup_server_message_get_request_body(m)->length <= static_cast<goffset>(app::kMaxRequestBytes)) return;
    answer_and_close(m, 413,
                     fmt::format("request too large: a call may carry at most {} bytes", app::kMaxRequestBytes));
  };
  g_signal_connect(msg, "got-chunk", G_CALLBACK(on_chunk), nullptr);
}

// A refused request is answered from its headers alone. A small body the
// client sends anyway is read and dropped, so that the client gets the
// answer in the ordinary way; a larger one is never read.
void refuse(SoupServerMessage* msg, guint status, std::string_view text) {
  constexpr goffset kSmallBody = 64 << 10;
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
  const bool small = encoding == SOUP_ENCODING_NONE || (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
                                                        soup_message_headers_get_content_length(headers) <= kSmallBody);
  if (!small) return answer_and_close(msg, status, text);
  set_body(msg, status, "text/plain", text);
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
  soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
}

// Runs once a request's headers are in, before any of its body is read; a
// status set here answers the request and skips the handler below.
void check_headers(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
  auto& server = *static_cast<Server*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  // A name other than the one printed is a page that found this port under
  // another name (a rebinding of a site's name to 127.0.0.1).
  const char* host = soup_message_headers_get_one(headers, "Host");
  if (host == nullptr || server.host_header != host) return refuse(msg, 403, "forbidden: unknown host");
  // A page of another site in the same browser must not reach the commands.
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  if (origin != nullptr && server.origin != origin) return refuse(msg, 403, "forbidden: foreign origin");

  std::optional<std::string_view> given = address_secret(query);
  if (!given) {
    if (const char* cookies = soup_message_headers_get_one(headers, "Cookie")) {
      given = cookie_value(cookies, server.cookie_name);
    }
  }
  if (!given || !same_secret(*given, server.secret))
    return refuse(msg, 403, "forbidden: open the address merivane-web printed");

  if (path != kInvokePath) return;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      soup_message_headers_get_content_length(headers) > static_cast<goffset>(app::kMaxRequestBytes)) {
    return refuse(msg, 413,
                  fmt::format("request too large: a call may carry at most {} bytes, this one has {}",
                              app::kMaxRequestBytes, soup_message_headers_get_content_length(headers)));
  }
  limit_chunked_body(msg);
}

void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
  auto& server = *static_cast<Server*>(data);
  const std::string_view method = soup_server_message_get_method(msg);
  if (path == kInvokePath) {
    if (method != "POST") return set_body(msg, 405, "text/plain", "POST only");
    return serve_invoke(server, msg);
  }
  if (method != "GET" && method != "HEAD") return set_body(msg, 405, "text/plain", "GET only");
  serve_asset(server, msg, path, query);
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

  auto dir = app::user_app_data_dir();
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

  Server server{&host, {}, {}, make_secret(), {}};
  if (server.secret.empty()) {
    std::fprintf(stderr, "merivane-web: no random bytes for the session secret\n");
    return 1;
  }
  SoupServer* soup = soup_server_new("server-header", "merivane-web", nullptr);
  soup_server_add_early_handler(soup, nullptr, check_headers, &server, nullptr);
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
  server.host_header = "127.0.0.1:" + std::to_string(bound);
  server.origin = "http://" + server.host_header;
  server.cookie_name = "merivane_session_" + std::to_string(bound);
  std::printf("%s/?token=%s\n", server.origin.c_str(), server.secret.c_str());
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
