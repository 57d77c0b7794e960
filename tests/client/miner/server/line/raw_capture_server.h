#pragma once
// A one-request HTTP server on loopback that keeps the request exactly as it
// arrived, for checks that a parsing server would hide (headers with empty
// values).

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "client/loopback_listener.h"

namespace test_support {

class RawCaptureServer {
 public:
  // Serves `reply` (a whole HTTP response) to the first request.
  explicit RawCaptureServer(std::string reply) : reply_(std::move(reply)) {
    const auto listener = ListenOnLoopback(1);
    listener_ = listener.fd;
    port_ = listener.port;
    if (port_ != 0) thread_ = std::thread([this] { ServeOne(); });
  }

  ~RawCaptureServer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request's bytes; read after the client has its reply, or after
  // AwaitAnswered.
  const std::string& request() const { return request_; }
  // Polls until the request has been answered or the time is up.
  bool AwaitAnswered(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!answered_) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  void ServeOne() {
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    char buffer[4096];
    while (!Complete()) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request_.append(buffer, static_cast<std::size_t>(got));
    }
    ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    ::close(connection);
    answered_ = true;
  }

  // The headers have ended and the body named by Content-Length is in.
  bool Complete() const {
    const std::size_t end = request_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const std::size_t field = request_.find("Content-Length: ");
    const std::size_t length = field == std::string::npos || field > end ? 0 : std::stoul(request_.substr(field + 16));
    return request_.size() >= end + 4 + length;
  }

  std::string reply_;
  std::string request_;
  std::atomic<bool> answered_{false};
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace test_support
