// merivane-web: serves the embedded front end and every command on 127.0.0.1
// only, so that an ordinary browser (the end-to-end tests drive Chromium) runs
// the page against the real back end. A developer and test tool beside the
// window program; it shares the asset table and the dispatcher with it.
//
// Usage: merivane-web [--port N]. Prints "http://127.0.0.1:PORT/?token=SECRET"
// on the first line of standard output. MERIVANE_DB and XDG_DATA_HOME choose
// the plan file and the application data folder, as for the window.
//
// Any user of the machine can reach a loopback port, so the commands are
// served only to whoever was given the address: its secret, made anew at each
// start, reaches the page with the first load. The page keeps it in its own
// session storage (which no other origin, not even another port of this
// host, can read), takes it out of the address bar, and sends it with every
// command in a header of its own. It never travels in a cookie: a browser
// sends a cookie to every port of the host, so to any other local server the
// user visits. The page's files hold no plan data and are served without it.
// A request is refused from its headers alone (framing, host, origin,
// secret, declared size, a body in chunks), before its body is read. The
// page is served with a Content-Security-Policy that runs only its own
// scripts, and every answer closes its connection.
#include <fmt/format.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/assets/assets.h"
#include "app/bridge.h"
#include "app/glib/glib_host.h"
#include "app/glib/page_policy.h"
#include "tools/merivane-web/listener.h"

namespace {

// The page's window.merivane: the same contract as in the window, over HTTP.
// A rejection reaches the page as the value the back end rejected with; a
// refusal of the bridge's key (none, or one of an earlier start) as a record
// of the same shape with its kind in "rule"; any other refusal of the bridge
// itself (too large, malformed) as such a record with the rule "system" and
// its text, which the page shows as a failure of the system.
//
// The secret arrives once, in the printed address. It is kept in this tab's
// session storage, so a reload or a new view of the page finds it again, and
// taken out of the address at once: it is then neither shown nor kept in the
// history nor sent on as a referrer.
constexpr std::string_view kBridgeScript = R"(<script>
(() => {
  if (window.merivane) return;
  let secret = "";
  try {
    const address = new URL(location.href);
    const given = address.searchParams.get("token");
    if (given !== null) {
      sessionStorage.setItem("merivane.secret", given);
      address.searchParams.delete("token");
      history.replaceState(history.state, "", address.pathname + address.search + address.hash);
    }
    secret = sessionStorage.getItem("merivane.secret") ?? "";
  } catch {
    // No storage (a sandboxed frame): every command is refused with its text.
  }
  const invoke = async (name, args) => {
    const response = await fetch("/__merivane/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json", "Merivane-Secret": secret },
      body: JSON.stringify({ name, args: args === undefined ? {} : args }),
    });
    if (!response.ok) {
      // The bridge's refusal of a key, and of a call too large, is a record
      // of its kind, as the back end's refusals are; any other refusal of the
      // bridge itself is its text, made a failure of the system here.
      const text = await response.text();
      const failure = { code: "error", detail: text, rule: "system" };
      if (!(response.headers.get("Content-Type") ?? "").startsWith("application/json")) throw failure;
      let refusal = failure;
      try {
        refusal = JSON.parse(text);
      } catch {
        // Not a record after all: its text.
      }
      throw refusal;
    }
    const envelope = await response.json();
    if (envelope.ok) return envelope.value;
    throw envelope.error;
  };
  Object.defineProperty(window, "merivane", { value: Object.freeze({ invoke }), enumerable: true });
})();
</script>
)";

constexpr std::string_view kInvokePath = "/__merivane/invoke";
// The header a command carries the secret in. Not one a page may set for a
// request to another origin without the preflight this server refuses.
constexpr const char* kSecretHeader = "Merivane-Secret";

// What a request must show to be served; fixed once the port is known.
struct Server {
  app::GlibHost* host;
  web::Listener* listener;
  std::string host_header;  // "127.0.0.1:PORT": the only name the server answers to
  std::string origin;       // "http://127.0.0.1:PORT"
  std::string secret;       // hex, made at start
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

// The page as served, with the bridge, and its policy: both fixed for the
// life of the program.
struct ServedPage {
  std::string html;
  std::string policy;
};

const ServedPage& served_page(const app::assets::Asset& index) {
  static const ServedPage page = [&] {
    std::string html = page_with_bridge(index.bytes);
    std::string policy = app::page_policy(html);
    return ServedPage{std::move(html), std::move(policy)};
  }();
  return page;
}

void set_body(SoupServerMessage* msg, guint status, const char* type, std::string_view body) {
  soup_server_message_set_status(msg, status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  // Each connection carries one request: the listener's deadline is for a
  // whole request, so the server closes the connection after its answer and
  // says so.
  soup_message_headers_replace(headers, "Connection", "close");
  // The first load's address carries the secret: it goes to no other site
  // as a referrer, and no other site's page shows this one in a frame.
  soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
  soup_message_headers_replace(headers, "X-Frame-Options", "DENY");
  soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void serve_asset(SoupServerMessage* msg, std::string_view path) {
  const app::assets::Asset* asset = app::assets::find_asset(path);
  if (asset == nullptr) {
    set_body(msg, 404, "text/plain", "asset not found: " + std::string(path));
    return;
  }
  if (asset->path == "/index.html") {
    const ServedPage& page = served_page(*asset);
    set_body(msg, 200, std::string(asset->mime_type).c_str(), page.html);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Content-Security-Policy",
                                 page.policy.c_str());
  } else {
    set_body(msg, 200, std::string(asset->mime_type).c_str(), asset->bytes);
  }
}

// One call: answered at once, or later from the main loop (the two commands
// that run as tasks). The message is paused meanwhile.
struct PendingCall {
  SoupServerMessage* msg;
  std::uint64_t connection;
  bool returned = false;  // the handler has returned and paused the message
  bool settled = false;
};

void serve_invoke(Server& server, SoupServerMessage* msg) {
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  const std::string_view request(body->data ? body->data : "", static_cast<std::size_t>(body->length));

  auto pending = std::make_shared<PendingCall>(
      PendingCall{SOUP_SERVER_MESSAGE(g_object_ref(msg)), server.listener->connection_of(msg)});
  web::Listener* listener = server.listener;
  app::dispatch_request(*server.host, request, [pending, listener](app::Reply reply) {
    if (pending->settled) return;
    pending->settled = true;
    set_body(pending->msg, 200, "application/json", app::reply_envelope(reply));
    if (pending->returned) {
      listener->command_settled(pending->connection);
      soup_server_message_unpause(pending->msg);
    }
    g_object_unref(pending->msg);
  });
  if (!pending->settled) {
    soup_server_message_pause(msg);
    pending->returned = true;
    listener->command_started(pending->connection);
  }
}

// Answers a request whose body is not to be read (or not to be read further,
// or cannot be framed) and closes the connection under it. libsoup answers
// only once it has read the whole body, so the answer is written here,
// straight to the socket.
void answer_and_close(Server& server, SoupServerMessage* msg, guint status, std::string_view text,
                      const char* content_type = "text/plain") {
  // Chunks already read may still arrive after the cut: one answer only.
  if (g_object_get_data(G_OBJECT(msg), "merivane-cut") != nullptr) return;
  g_object_set_data(G_OBJECT(msg), "merivane-cut", GINT_TO_POINTER(1));
  // A body already in libsoup's buffer is still read to its end: the status
  // keeps the handler from running it.
  soup_server_message_set_status(msg, status, nullptr);
  GSocket* socket = server.listener->socket_of(server.listener->connection_of(msg));
  if (socket == nullptr) return;
  const std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: "
      "no-store\r\nConnection: close\r\n\r\n",
      status, soup_status_get_phrase(status), content_type, text.size());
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

// A refused request is answered from its headers alone. A small body the
// client sends anyway is read and dropped, so that the client gets the
// answer in the ordinary way; a larger one is never read.
void refuse(Server& server, SoupServerMessage* msg, guint status, std::string_view text,
            const char* content_type = "text/plain") {
  constexpr goffset kSmallBody = 64 << 10;
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
  const bool small = encoding == SOUP_ENCODING_NONE || (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
                                                        soup_message_headers_get_content_length(headers) <= kSmallBody);
  if (!small) return answer_and_close(server, msg, status, text, content_type);
  set_body(msg, status, content_type, text);
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
  soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
}

// Every value of one header, in order. libsoup keeps each line of a header
// sent twice, but answers only the last when asked for one.
std::vector<std::string_view> header_values(SoupMessageHeaders* headers, const char* name) {
  std::vector<std::string_view> values;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* n = nullptr;
  const char* v = nullptr;
  while (soup_message_headers_iter_next(&iter, &n, &v)) {
    if (g_ascii_strcasecmp(n, name) == 0) values.emplace_back(v);
  }
  return values;
}

// The declared body size: none, a count of bytes, or a text that frames
// nothing (a sign, a fraction, two values, a count beside chunks). libsoup
// reads "-1" as a size of -1 and would wait for that body forever.
struct DeclaredSize {
  bool framed = true;
  std::optional<std::uint64_t> bytes;
};

DeclaredSize declared_size(SoupMessageHeaders* headers) {
  const auto lengths = header_values(headers, "Content-Length");
  if (lengths.empty()) return {};
  if (lengths.size() > 1 || !header_values(headers, "Transfer-Encoding").empty()) return {false, {}};
  const std::string_view text = lengths.front();
  std::uint64_t bytes = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // For an unsigned count from_chars takes no sign, no spaces and no empty
  // text; it refuses a count past 2^64.
  if (ec != std::errc() || end != text.data() + text.size()) return {false, {}};
  return {true, bytes};
}

// Whether the request target named this server by its path alone. libsoup
// takes an absolute target ("http://evil.example/x") as the request's
// address in place of the Host header, so an address that is not the one an
// origin-form target makes from the (checked) Host header came from such a
// target.
bool origin_form_target(const Server& server, SoupServerMessage* msg) {
  GUri* uri = soup_server_message_get_uri(msg);
  if (uri == nullptr || g_uri_get_userinfo(uri) != nullptr || g_strcmp0(g_uri_get_scheme(uri), "http") != 0) {
    return false;
  }
  return fmt::format("{}:{}", g_uri_get_host(uri) ? g_uri_get_host(uri) : "", g_uri_get_port(uri)) ==
         server.host_header;
}

// Runs once a request's headers are in, before any of its body is read; a
// status set here answers the request and skips the handler below.
void check_headers(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
  auto& server = *static_cast<Server*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  // A body whose end cannot be known leaves nothing to read the next
  // request from: answered, and the connection closed.
  const DeclaredSize size = declared_size(headers);
  if (!size.framed) {
    return answer_and_close(server, msg, 400, "bad request: Content-Length must be one non-negative integer");
  }
  // The page always declares the size of what it sends. A body in chunks
  // declares none, and a chunk may claim any size (2^64 - 1 bytes) and
  // hold the connection until its deadline: refused before any is read.
  if (!header_values(headers, "Transfer-Encoding").empty()) {
    return answer_and_close(server, msg, 411, "length required: a request must declare its size in Content-Length");
  }
  // A name other than the one printed is a page that found this port under
  // another name (a rebinding of a site's name to 127.0.0.1). A second Host
  // header or an absolute target would name the request's address anew.
  const auto hosts = header_values(headers, "Host");
  if (hosts.size() > 1) return refuse(server, msg, 400, "bad request: one Host header only");
  if (hosts.empty() || server.host_header != hosts.front()) return refuse(server, msg, 403, "forbidden: unknown host");
  if (!origin_form_target(server, msg)) return refuse(server, msg, 400, "bad request: the target must be a path");
  // A page of another site in the same browser must not reach the commands.
  const auto origins = header_values(headers, "Origin");
  if (origins.size() > 1 || (origins.size() == 1 && server.origin != origins.front())) {
    return refuse(server, msg, 403, "forbidden: foreign origin");
  }

  // A key of another start (the program was started again, with a new
  // address), and no key at all (the page was opened without the printed
  // address): the page says each its own way. A command is refused with a
  // record of the back end's shape whose "rule" names which ("stale_key",
  // "no_key"), so that the page reads the kind and never the sentence; a
  // page load, which a person reads, with the sentence alone.
  constexpr std::string_view kNoSecret = "forbidden: open the address merivane-web printed";
  constexpr std::string_view kNoKey =
      "forbidden: this page was opened without Merivane's key: open the address merivane-web printed";
  if (path != kInvokePath) {
    // The page's files are served to anyone who reaches this name, but a
    // load that brings a wrong secret must not leave it in the page.
    if (const auto given = address_secret(query); given && !same_secret(*given, server.secret)) {
      return refuse(server, msg, 403, kNoSecret);
    }
    return;
  }
  const auto refuse_key = [&](std::string_view rule, std::string_view sentence) {
    const nlohmann::json refusal = {{"code", "error"}, {"detail", sentence}, {"rule", rule}};
    refuse(server, msg, 403, refusal.dump(), "application/json");
  };
  const auto given = header_values(headers, kSecretHeader);
  if (given.empty() || (given.size() == 1 && given.front().empty())) return refuse_key("no_key", kNoKey);
  if (given.size() != 1 || !same_secret(given.front(), server.secret)) return refuse_key("stale_key", kNoSecret);
  // A call too large is the page's mistake, never the user's: a record of
  // the back end's shape with the rule "system".
  if (size.bytes && *size.bytes > app::kMaxRequestBytes) {
    const nlohmann::json refusal = {
        {"code", "error"},
        {"detail", fmt::format("request too large: a call may carry at most {} bytes, this one has {}",
                               app::kMaxRequestBytes, *size.bytes)},
        {"rule", "system"}};
    return refuse(server, msg, 413, refusal.dump(), "application/json");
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
  app::keep_new_files_private();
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

  Server server{&host, nullptr, {}, {}, make_secret()};
  if (server.secret.empty()) {
    std::fprintf(stderr, "merivane-web: no random bytes for the session secret\n");
    return 1;
  }
  SoupServer* soup = soup_server_new("server-header", "merivane-web", nullptr);
  soup_server_add_early_handler(soup, nullptr, check_headers, &server, nullptr);
  soup_server_add_handler(soup, nullptr, handle, &server, nullptr);
  rlimit descriptors{};
  ::getrlimit(RLIMIT_NOFILE, &descriptors);
  auto listener = web::Listener::open(soup, static_cast<std::uint16_t>(port), web::limits_for(descriptors.rlim_cur));
  if (!listener) {
    std::fprintf(stderr, "merivane-web: cannot listen on 127.0.0.1:%u: %s\n", port, listener.error().c_str());
    return 1;
  }
  server.listener = listener->get();
  server.host_header = "127.0.0.1:" + std::to_string((*listener)->port());
  server.origin = "http://" + server.host_header;
  std::printf("%s/?token=%s\n", server.origin.c_str(), server.secret.c_str());
  std::fflush(stdout);

  auto quit = [](gpointer data) -> gboolean {
    static_cast<app::GlibHost*>(data)->request_exit(0);
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, &host);
  g_unix_signal_add(SIGINT, quit, &host);
  g_main_loop_run(loop);

  listener->reset();
  soup_server_disconnect(soup);
  g_object_unref(soup);
  return host.exit_code();
}
