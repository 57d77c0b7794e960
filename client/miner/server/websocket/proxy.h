#pragma once
// The environment's proxy for a pool address, in the manner of the standard
// variables: HTTPS_PROXY (or https_proxy) for "wss://" addresses, HTTP_PROXY
// (or http_proxy) for "ws://" ones, none for "localhost", loopback addresses
// and hosts that NO_PROXY (or no_proxy) names.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace client::miner::server::websocket {

// The parts of a "scheme://[user[:password]@]host[:port][/path]" address.
struct Url {
  std::string scheme;
  std::string user;      // percent-decoded
  std::string password;  // percent-decoded
  bool hasUser = false;
  std::string host;          // without brackets around an IPv6 address
  std::string port;          // the scheme's default when absent
  std::string target = "/";  // path and query

  // "host:port" as a Host header writes it (brackets for IPv6).
  std::string HostPort() const;
};

std::expected<Url, std::string> ParseUrl(std::string_view text);

// The proxy for a connection to `target`, or none. A proxy address without a
// scheme is an "http://" one.
std::expected<std::optional<Url>, std::string> ProxyFor(const Url& target);

// The "Proxy-Authorization" value for the proxy's user information.
std::string BasicAuthorization(const Url& proxy);

}  // namespace client::miner::server::websocket
