/*
 * Finds the local address the system would use towards a probe address. It parses the probe,
 * resolves it numerically, and connects a UDP socket, which sends no packet but makes the kernel
 * pick a route and source address. It then reads that address back and drops the port.
 */
#include "miner/util/local_ip.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace client::miner::util {
namespace {

std::string ErrnoText(int err) { return std::generic_category().message(err); }

// The socket's local address as "addr:port" or "[addr]:port".
std::string AddressText(const sockaddr_storage& address) {
  // INET6_ADDRSTRLEN is large enough for both address families.
  char host[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    std::string text = "[";
    text.append(host).append("]:").append(std::to_string(ntohs(v6.sin6_port)));
    return text;
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
  ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
  std::string text = host;
  text.append(":").append(std::to_string(ntohs(v4.sin_port)));
  return text;
}

}  // namespace

std::expected<std::string, std::string> GetLocalIP(std::string_view probe) {
  // The last colon separates the port, so the colons inside an IPv6 host stay in the host part.
  const std::size_t colon = probe.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected("missing port in address");
  std::string host(probe.substr(0, colon));
  // "[::1]:80" gives host "::1"; a host without brackets is kept as it is.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port(probe.substr(colon + 1));

  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  // Numeric flags mean no name lookup is made: a host name or service name fails in getaddrinfo.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int err = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); err != 0)
    return std::unexpected(::gai_strerror(err));
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);

  // Only the first resolved address is tried, with a socket of its family.
  const int fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(ErrnoText(errno));
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  const bool ok = ::connect(fd, found->ai_addr, found->ai_addrlen) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
  // errno is saved before close, which may overwrite it.
  const int err = errno;
  ::close(fd);
  if (!ok) return std::unexpected(ErrnoText(err));
  const std::string text = AddressText(local);
  return text.substr(0, text.rfind(':'));
}

}  // namespace client::miner::util
