#pragma once
// Loopback addresses and a TCP socket listening on a free loopback port, for
// the tests' raw peers and clients.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace test_support {

// 127.0.0.1 at `port`; port 0 binds any free port.
inline sockaddr_in LoopbackAddress(int port = 0) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

struct LoopbackListener {
  int fd = -1;
  int port = 0;  // 0 when it could not listen
};

inline LoopbackListener ListenOnLoopback(int backlog) {
  LoopbackListener listener{.fd = ::socket(AF_INET, SOCK_STREAM, 0)};
  sockaddr_in address = LoopbackAddress();
  socklen_t size = sizeof address;
  if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(listener.fd, backlog) == 0 &&
      ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    listener.port = ntohs(address.sin_port);
  }
  return listener;
}

}  // namespace test_support
