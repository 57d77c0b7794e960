#pragma once
// A TCP listener on loopback that accepts every connection and never says a
// word: the peer of a dial, a TLS or WebSocket handshake or an HTTP request
// that hangs.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/loopback_listener.h"

namespace test_support {

class SilentPeer {
 public:
  SilentPeer() {
    const auto listener = ListenOnLoopback(16);
    listener_ = listener.fd;
    port_ = listener.port;
    if (port_ != 0) thread_ = std::thread([this] { AcceptAll(); });
  }
  ~SilentPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    for (const int connection : connections_) ::close(connection);
    ::close(listener_);
  }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  // "<scheme>://127.0.0.1:<port>".
  int Port() const { return port_; }
  std::string Url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(port_); }
  std::size_t Accepted() const { return accepted_; }
  // Polls until a connection has been accepted or the time is up.
  bool AwaitConnection(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (accepted_ == 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  void AcceptAll() {
    for (;;) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      connections_.push_back(connection);  // the accepting thread's own until it ends
      ++accepted_;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<std::size_t> accepted_{0};
  std::vector<int> connections_;
  std::thread thread_;
};

}  // namespace test_support
