// The bridge's listening socket and the connections it accepted. libsoup's
// own listener stops accepting for good after one failed accept (out of
// descriptors, say), and it keeps every idle connection for as long as the
// client likes; so the bridge accepts connections itself and hands each to
// the server, and holds them to three rules:
//  - at most `max_connections` are open: past it the oldest one that is not
//    running a command is closed, or the new one when every one is;
//  - a connection that has not brought a whole request, or has not taken its
//    answer, within `request_timeout` is closed (a command's own running
//    time does not count);
//  - a failed accept is reported (once a minute at most) and tried again
//    shortly, after the oldest idle connection was closed to free a
//    descriptor.
#pragma once

#include <glib.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>

namespace web {

struct ListenerLimits {
  std::size_t max_connections;
  std::chrono::milliseconds request_timeout;
};

// Limits for a process whose descriptor limit is `descriptors`: the
// connections leave room for what the commands themselves open (the plan
// file and its journal, the preferences, the update check).
ListenerLimits limits_for(std::uint64_t descriptors);

class Listener {
 public:
  // Listens on 127.0.0.1:port (0: a free port) and hands what it accepts to
  // `server`, which must outlive the listener.
  static std::expected<std::unique_ptr<Listener>, std::string> open(SoupServer* server, std::uint16_t port,
                                                                    ListenerLimits limits);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::uint16_t port() const { return port_; }

  // The connection a message came on, or 0 when it is no longer open.
  std::uint64_t connection_of(SoupServerMessage* msg) const;
  // A command of the connection is being worked out: no deadline until its
  // answer is set.
  void command_started(std::uint64_t connection);
  void command_settled(std::uint64_t connection);
  // The connection's socket, for an answer written straight to it; null
  // once the connection is gone.
  GSocket* socket_of(std::uint64_t connection) const;

 private:
  enum class State { kWaiting, kRunning, kAnswering };
  struct Connection {
    GSocket* socket;         // weak: the server owns the connection
    GSocketAddress* remote;  // held: identifies the connection's messages
    State state = State::kWaiting;
    gint64 since = 0;  // monotonic µs the state began
    bool closing = false;
  };

  // What one accept came to: a connection taken (or refused, or gone before
  // it was taken), an empty queue, no room until a connection goes, or a
  // failure (out of descriptors).
  enum class Accept { kTaken, kEmpty, kFull, kFailed };

  Listener(SoupServer* server, GSocket* socket, std::uint16_t port, ListenerLimits limits);
  void arm();
  void resume();
  Accept accept_one();
  void track(GSocket* socket, GSocketAddress* remote);
  void set_state(std::uint64_t connection, State state);
  bool close_oldest_idle();
  void close(Connection& c);
  void sweep();
  std::size_t live() const;
  static void socket_gone(gpointer data, GObject* socket);

  SoupServer* server_;
  GSocket* socket_;
  std::uint16_t port_;
  ListenerLimits limits_;
  GSource* accept_source_ = nullptr;
  guint retry_source_ = 0;
  guint sweep_source_ = 0;
  gint64 reported_ = 0;  // monotonic µs a failed accept was last reported
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Connection> connections_;  // by id, so the oldest comes first among equals
  std::map<GSocketAddress*, std::uint64_t> by_remote_;
};

}  // namespace web
