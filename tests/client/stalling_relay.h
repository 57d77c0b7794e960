#pragma once
// A TCP relay on loopback in front of an upstream port, as a network path
// between a client and its pool: it passes bytes both ways until told to
// stall. From then on it no longer reads what the clients of the connections
// open at that moment send, while it goes on passing them what upstream
// sends: a pool that keeps talking but has stopped reading. Connections made
// later pass both ways. With a receive buffer given, the sockets facing the
// clients keep it, so a client's writes stall once its own send buffer is
// full too; without one the system's buffers, which grow, take far longer to
// fill.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/loopback_listener.h"

namespace test_support {

class StallingRelay {
 public:
  explicit StallingRelay(int upstreamPort, int receiveBuffer = 0) : upstreamPort_(upstreamPort) {
    const auto listener = ListenOnLoopback(16);
    listener_ = listener.fd;
    port_ = listener.port;
    // Accepted sockets take the listener's buffer, and a set buffer does not
    // grow.
    if (receiveBuffer > 0) ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (port_ != 0) acceptor_ = std::thread([this] { AcceptAll(); });
  }
  ~StallingRelay() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
      std::lock_guard hold(mu_);
      for (const auto& link : links_) {
        ::shutdown(link->client, SHUT_RDWR);
        ::shutdown(link->upstream, SHUT_RDWR);
      }
    }
    for (auto& thread : threads_) thread.join();
    for (const auto& link : links_) {
      ::close(link->client);
      ::close(link->upstream);
    }
    ::close(listener_);
  }
  StallingRelay(const StallingRelay&) = delete;
  StallingRelay& operator=(const StallingRelay&) = delete;

  // "<scheme>://127.0.0.1:<port>".
  std::string Url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(port_); }
  std::size_t Accepted() const { return accepted_; }

  // The connections open now stop reading their clients; none reads from
  // its client any more once this returns.
  void Stall() {
    std::vector<std::shared_ptr<Link>> links;
    {
      std::lock_guard hold(mu_);
      links = links_;
    }
    for (const auto& link : links) link->stalled = true;
    for (const auto& link : links) {
      while (link->reading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The most bytes that any client of the relay has written and the relay
  // has not acknowledged: what waits in the client's send buffer, as the
  // system's socket table tells it.
  std::size_t ClientBacklog() const {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    std::size_t most = 0;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues;
      fields >> slot >> local >> remote >> state >> queues;
      if (std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16) != port_) continue;
      most = std::max<std::size_t>(most, std::stoul(queues.substr(0, queues.find(':')), nullptr, 16));
    }
    return most;
  }

 private:
  struct Link {
    int client = -1;
    int upstream = -1;
    std::atomic<bool> stalled{false};
    std::atomic<bool> reading{true};  // until the link has seen the stall, or ended
  };

  void AcceptAll() {
    for (;;) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      auto link = std::make_shared<Link>();
      link->client = client;
      link->upstream = ConnectUpstream();
      ++accepted_;
      std::lock_guard hold(mu_);
      links_.push_back(link);
      threads_.emplace_back([this, link] { Pass(*link); });
    }
  }

  int ConnectUpstream() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(upstreamPort_);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
  }

  // Until either side closes or fails, or the relay stops. A stalled link
  // still notices its client closing.
  void Pass(Link& link) {
    while (!stopping_) {
      const bool readClient = !link.stalled;
      link.reading = readClient;
      pollfd fds[] = {{link.client, static_cast<short>(readClient ? POLLIN : POLLRDHUP), 0},
                      {link.upstream, POLLIN, 0}};
      if (::poll(fds, 2, 20) < 0) break;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLRDHUP)) break;
      if ((fds[0].revents & POLLIN) && !Forward(link.client, link.upstream)) break;
      if ((fds[1].revents & (POLLIN | POLLERR | POLLHUP)) && !Forward(link.upstream, link.client)) break;
    }
    link.reading = false;
    ::shutdown(link.client, SHUT_RDWR);
    ::shutdown(link.upstream, SHUT_RDWR);
  }

  static bool Forward(int from, int to) {
    char buffer[65536];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got <= 0) return false;
    for (ssize_t sent = 0; sent < got;) {
      const ssize_t n = ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += n;
    }
    return true;
  }

  const int upstreamPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> accepted_{0};
  std::thread acceptor_;
  mutable std::mutex mu_;  // guards links_ and threads_
  std::vector<std::shared_ptr<Link>> links_;
  std::vector<std::thread> threads_;
};

}  // namespace test_support
