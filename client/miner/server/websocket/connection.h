#pragma once
// WebSocket connections on a network thread of their own. Every network
// operation runs on that thread; the blocking calls below start one there and
// wait for it, so that one reader and one writer can use a connection at once
// from their own threads, the way the stream allows.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "miner/server/websocket/pool_profile.h"

namespace client::miner::server::websocket {

using Headers = std::vector<std::pair<std::string, std::string>>;

class Connection {
 public:
  virtual ~Connection() = default;
  // The next whole message, text or binary.
  virtual std::expected<std::vector<std::uint8_t>, std::string> Read() = 0;
  // One binary message. A write the peer has not taken whole within the
  // write limit fails and closes the connection, so that a peer that stops
  // reading holds the writer no longer than that.
  virtual std::expected<void, std::string> Write(std::span<const std::uint8_t> message) = 0;
  // A WebSocket ping, which the peer must answer with a pong. The writer's
  // call, like Write, and bounded as Write is.
  virtual std::expected<void, std::string> Ping() = 0;
  // How long nothing has arrived: no message and no ping, pong or close
  // frame (the last three are seen while a Read is pending). Counted from the
  // handshake at first.
  virtual std::chrono::steady_clock::duration Silence() const = 0;
  // Closes the socket; a pending Read fails.
  virtual void Close() = 0;
};

class Dialer {
 public:
  // Starts the network thread. Messages above `readLimit` bytes fail the
  // read; a write not done within `writeLimit` fails and closes the
  // connection.
  Dialer(std::chrono::milliseconds handshakeBudget, std::size_t readLimit, std::chrono::milliseconds writeLimit);
  ~Dialer();
  Dialer(const Dialer&) = delete;
  Dialer& operator=(const Dialer&) = delete;

  // Loads the pool's identity for Dial's `poolIdentity`: the authority as
  // the only trust anchor, the client certificate and key, the server name.
  std::expected<void, std::string> LoadIdentity(const PoolProfile& profile);

  // Dials a "ws://" or "wss://" address with the handshake's headers, through
  // the environment's proxy. A "wss://" address is verified against the
  // pool's identity when `poolIdentity` and one is loaded, else against the
  // system's roots and the address's host. The whole dial, proxy and TLS
  // included, fails when it outlasts the handshake budget. The socket keeps
  // TCP keep-alive on, so that a peer gone without a word fails it within
  // about a minute of quiet.
  std::expected<std::shared_ptr<Connection>, std::string> Dial(const std::string& url, const Headers& headers,
                                                               bool poolIdentity);
  // The dial in progress fails at once, at whatever step it waits (a name
  // lookup excepted, which the system finishes first), and so does every
  // later one. Connections already made are not touched.
  void Abandon();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace client::miner::server::websocket
