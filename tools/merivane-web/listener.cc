#include "tools/merivane-web/listener.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace web {
namespace {

// Descriptors kept free of connections for what the program opens itself.
constexpr std::uint64_t kReservedDescriptors = 32;
// One person's browser opens a handful; more only hold memory.
constexpr std::size_t kMostConnections = 256;
constexpr std::size_t kFewestConnections = 4;
// Long for a loopback client, short enough that idle connections cannot pile up.
constexpr std::chrono::milliseconds kRequestTimeout{10'000};
// How soon a failed accept is tried again.
constexpr guint kAcceptRetryMs = 100;
constexpr int kAcceptBurst = 64;
constexpr gint64 kReportEveryUs = 60'000'000;

}  // namespace

ListenerLimits limits_for(std::uint64_t descriptors) {
  const std::uint64_t room = descriptors > kReservedDescriptors ? descriptors - kReservedDescriptors : 0;
  return {std::clamp<std::size_t>(static_cast<std::size_t>(std::min<std::uint64_t>(room, kMostConnections)),
                                  kFewestConnections, kMostConnections),
          kRequestTimeout};
}

std::expected<std::unique_ptr<Listener>, std::string> Listener::open(SoupServer* server, std::uint16_t port,
                                                                     ListenerLimits limits) {
  GError* error = nullptr;
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
  auto fail = [&](GSocket* s) {
    std::string text = error->message;
    g_error_free(error);
    if (s != nullptr) g_object_unref(s);
    return std::unexpected(text);
  };
  if (socket == nullptr) return fail(nullptr);
  GSocketAddress* address = g_inet_socket_address_new_from_string("127.0.0.1", port);
  const bool bound = g_socket_bind(socket, address, TRUE, &error);
  g_object_unref(address);
  if (!bound) return fail(socket);
  g_socket_set_listen_backlog(socket, SOMAXCONN);
  if (!g_socket_listen(socket, &error)) return fail(socket);
  g_socket_set_blocking(socket, FALSE);
  GSocketAddress* local = g_socket_get_local_address(socket, &error);
  if (local == nullptr) return fail(socket);
  const auto bound_port = static_cast<std::uint16_t>(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local)));
  g_object_unref(local);

  std::unique_ptr<Listener> listener(new Listener(server, socket, bound_port, limits));
  Listener* self = listener.get();
  // Every request of a connection begins waiting for its bytes; once read,
  // its answer is on the way (a command marks its own running time).
  g_signal_connect(server, "request-started", G_CALLBACK(+[](SoupServer*, SoupServerMessage* msg, gpointer data) {
                     auto* l = static_cast<Listener*>(data);
                     l->set_state(l->connection_of(msg), State::kWaiting);
                   }),
                   self);
  g_signal_connect(server, "request-read", G_CALLBACK(+[](SoupServer*, SoupServerMessage* msg, gpointer data) {
                     auto* l = static_cast<Listener*>(data);
                     l->set_state(l->connection_of(msg), State::kAnswering);
                   }),
                   self);
  self->sweep_source_ = g_timeout_add(
      250,
      +[](gpointer data) -> gboolean {
        static_cast<Listener*>(data)->sweep();
        return G_SOURCE_CONTINUE;
      },
      self);
  self->arm();
  return listener;
}

Listener::Listener(SoupServer* server, GSocket* socket, std::uint16_t port, ListenerLimits limits)
    : server_(server), socket_(socket), port_(port), limits_(limits) {}

Listener::~Listener() {
  g_signal_handlers_disconnect_by_data(server_, this);
  if (accept_source_ != nullptr) {
    g_source_destroy(accept_source_);
    g_source_unref(accept_source_);
  }
  if (retry_source_ != 0) g_source_remove(retry_source_);
  if (sweep_source_ != 0) g_source_remove(sweep_source_);
  for (auto& [id, c] : connections_) {
    g_object_weak_unref(G_OBJECT(c.socket), socket_gone, this);
    g_object_unref(c.remote);
  }
  g_object_unref(socket_);
}

void Listener::arm() {
  accept_source_ = g_socket_create_source(socket_, G_IO_IN, nullptr);
  g_source_set_callback(accept_source_, G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer data) -> gboolean {
                          auto* self = static_cast<Listener*>(data);
                          // A burst is taken in one go, so a queue of connections does not
                          // wait a main-loop turn each.
                          Accept outcome = Accept::kTaken;
                          for (int i = 0; i < kAcceptBurst && outcome == Accept::kTaken; ++i)
                            outcome = self->accept_one();
                          if (outcome != Accept::kFull && outcome != Accept::kFailed) return G_SOURCE_CONTINUE;
                          // The waiting connection stays queued, so watching the socket again
                          // would spin: wait for a connection to go, or a little while.
                          g_source_unref(self->accept_source_);
                          self->accept_source_ = nullptr;
                          self->retry_source_ = g_timeout_add(
                              kAcceptRetryMs,
                              +[](gpointer d) -> gboolean {
                                auto* l = static_cast<Listener*>(d);
                                l->retry_source_ = 0;
                                l->arm();
                                return G_SOURCE_REMOVE;
                              },
                              self);
                          return G_SOURCE_REMOVE;
                        }),
                        this, nullptr);
  g_source_attach(accept_source_, nullptr);
}

// A paused accept goes on as soon as a descriptor is free again.
void Listener::resume() {
  if (accept_source_ != nullptr) return;
  if (retry_source_ != 0) g_source_remove(retry_source_);
  retry_source_ = 0;
  arm();
}

Listener::Accept Listener::accept_one() {
  // A closed connection's descriptor is free only once the server has
  // dropped it, so those count until then.
  if (connections_.size() >= limits_.max_connections) {
    if (live() < connections_.size()) return Accept::kFull;
    // Room for a burst of newcomers at once: a queue of them would
    // otherwise wait a turn of the main loop each.
    bool closed = false;
    for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.max_connections / 4); ++i) {
      if (!close_oldest_idle()) break;
      closed = true;
    }
    if (closed) return Accept::kFull;
  }
  GError* error = nullptr;
  GSocket* client = g_socket_accept(socket_, nullptr, &error);
  if (client == nullptr) {
    const bool empty = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
    // A client that gave up before it was accepted is no failure of the
    // listener.
    const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED) ||
                      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE);
    // Once, not at each retry: a minute passes before the next report.
    const gint64 now = g_get_monotonic_time();
    if (!empty && !gone && (reported_ == 0 || now - reported_ > kReportEveryUs)) {
      reported_ = now;
      std::fprintf(stderr, "merivane-web: cannot accept a connection: %s; closing idle ones and trying again\n",
                   error->message);
      std::fflush(stderr);
    }
    g_error_free(error);
    if (empty) return Accept::kEmpty;
    if (gone) return Accept::kTaken;
    close_oldest_idle();
    return Accept::kFailed;
  }
  if (connections_.size() >= limits_.max_connections) {
    // Every connection is running a command: this one waits for none.
    g_socket_close(client, nullptr);
    g_object_unref(client);
    return Accept::kTaken;
  }
  GSocketAddress* local = g_socket_get_local_address(client, nullptr);
  GSocketAddress* remote = g_socket_get_remote_address(client, nullptr);
  if (local != nullptr && remote != nullptr) {
    GSocketConnection* stream = g_socket_connection_factory_create_connection(client);
    track(client, remote);
    if (!soup_server_accept_iostream(server_, G_IO_STREAM(stream), local, remote, &error)) {
      std::fprintf(stderr, "merivane-web: cannot serve a connection: %s\n", error->message);
      g_error_free(error);
    }
    g_object_unref(stream);
  }
  // The stream holds the socket; the weak reference says when it goes. A
  // socket with no addresses was gone before it could be served.
  if (local != nullptr) g_object_unref(local);
  if (remote != nullptr) g_object_unref(remote);
  g_object_unref(client);
  return Accept::kTaken;
}

void Listener::track(GSocket* socket, GSocketAddress* remote) {
  const std::uint64_t id = next_id_++;
  connections_.emplace(
      id, Connection{socket, G_SOCKET_ADDRESS(g_object_ref(remote)), State::kWaiting, g_get_monotonic_time(), false});
  by_remote_[remote] = id;
  g_object_weak_ref(G_OBJECT(socket), socket_gone, this);
}

void Listener::socket_gone(gpointer data, GObject* socket) {
  auto* self = static_cast<Listener*>(data);
  for (auto it = self->connections_.begin(); it != self->connections_.end(); ++it) {
    if (G_OBJECT(it->second.socket) != socket) continue;
    self->by_remote_.erase(it->second.remote);
    g_object_unref(it->second.remote);
    self->connections_.erase(it);
    self->resume();
    return;
  }
}

std::uint64_t Listener::connection_of(SoupServerMessage* msg) const {
  const auto it = by_remote_.find(soup_server_message_get_remote_address(msg));
  return it == by_remote_.end() ? 0 : it->second;
}

GSocket* Listener::socket_of(std::uint64_t connection) const {
  const auto it = connections_.find(connection);
  return it == connections_.end() ? nullptr : it->second.socket;
}

void Listener::command_started(std::uint64_t connection) { set_state(connection, State::kRunning); }
void Listener::command_settled(std::uint64_t connection) { set_state(connection, State::kAnswering); }

void Listener::set_state(std::uint64_t connection, State state) {
  const auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  it->second.state = state;
  it->second.since = g_get_monotonic_time();
}

std::size_t Listener::live() const {
  return static_cast<std::size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& e) { return !e.second.closing; }));
}

// Closes the connection that has waited longest without running a command;
// false when there is none.
bool Listener::close_oldest_idle() {
  Connection* oldest = nullptr;
  for (auto& [id, c] : connections_) {
    if (c.closing || c.state == State::kRunning) continue;
    if (oldest == nullptr || c.since < oldest->since) oldest = &c;
  }
  if (oldest == nullptr) return false;
  close(*oldest);
  return true;
}

// The server notices the end of the stream, drops the connection, and the
// socket's descriptor goes with it.
void Listener::close(Connection& c) {
  c.closing = true;
  g_socket_shutdown(c.socket, TRUE, TRUE, nullptr);
}

void Listener::sweep() {
  const gint64 now = g_get_monotonic_time();
  const gint64 limit = std::chrono::duration_cast<std::chrono::microseconds>(limits_.request_timeout).count();
  for (auto& [id, c] : connections_) {
    if (!c.closing && c.state != State::kRunning && now - c.since > limit) close(c);
  }
}

}  // namespace web
