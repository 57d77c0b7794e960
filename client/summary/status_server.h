#pragma once
// The small HTTP/1.1 server behind "/summary": one thread, asynchronous
// connections, and bounds that keep it answering under abuse. A request's
// headers and body must arrive, and its reply leave, within one deadline;
// headers are bounded in size and count (431 past them); a body is read and
// dropped, never held, up to a small limit (413 past it). Open connections are
// bounded: a new one closes the connection that has waited longest for its
// request.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace client::summary {

struct ServerLimits {
  std::size_t maxConnections = 256;
  std::chrono::milliseconds requestDeadline{10000};
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxHeaderFields = 100;
  std::size_t maxBodyBytes = 64 * 1024;
};

struct StatusServerState;

class StatusServer {
 public:
  // The answer to "/summary", for any method; every other path gets 404.
  using Answer = std::function<std::string()>;

  // Listens on host:port (an empty host means every interface, IPv6 and IPv4
  // alike; a name is resolved) and serves on a thread of its own. Fails with
  // "listen tcp host:port: reason".
  static std::expected<std::unique_ptr<StatusServer>, std::string> Start(const std::string& host, int port,
                                                                         Answer answer, ServerLimits limits = {});
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;
  // Stops serving and closes every connection.
  ~StatusServer();

  int port() const;

 private:
  explicit StatusServer(std::unique_ptr<StatusServerState> state);
  std::unique_ptr<StatusServerState> state_;
};

}  // namespace client::summary
