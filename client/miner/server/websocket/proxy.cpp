#include "miner/server/websocket/proxy.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <ranges>

#include "utils/base64.h"

namespace client::miner::server::websocket {
namespace {

std::string DefaultPort(std::string_view scheme) { return scheme == "wss" || scheme == "https" ? "443" : "80"; }

std::expected<std::string, std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::unexpected("bad escape in user information");
    const std::string hex(text.substr(i + 1, 2));
    char* end = nullptr;
    const long value = std::strtol(hex.c_str(), &end, 16);
    if (end != hex.c_str() + 2) return std::unexpected("bad escape in user information");
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

std::string Env(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return "";
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// NO_PROXY: "*", or a comma-separated list of hosts, each matching itself
// and its subdomains (a leading dot is optional).
bool Excluded(const std::string& host) {
  const std::string list = Env("NO_PROXY", "no_proxy");
  for (auto part : list | std::views::split(',')) {
    std::string entry(part.begin(), part.end());
    std::erase(entry, ' ');
    if (entry == "*") return true;
    if (entry.starts_with('.')) entry.erase(0, 1);
    if (entry.empty()) continue;
    if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))) return true;
  }
  return false;
}

}  // namespace

std::string Url::HostPort() const {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

std::expected<Url, std::string> ParseUrl(std::string_view text) {
  Url url;
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return std::unexpected("missing scheme in address");
  url.scheme = std::string(text.substr(0, schemeEnd));
  std::string_view rest = text.substr(schemeEnd + 3);
  const auto pathStart = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, pathStart);
  if (pathStart != std::string_view::npos) {
    url.target = std::string(rest.substr(pathStart));
    if (url.target.front() == '?') url.target = std::string("/").append(url.target);
  }
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view info = authority.substr(0, at);
    const auto colon = info.find(':');
    auto user = PercentDecode(info.substr(0, colon));
    auto password = PercentDecode(colon == std::string_view::npos ? "" : info.substr(colon + 1));
    if (!user || !password) return std::unexpected(user ? password.error() : user.error());
    url.user = *user;
    url.password = *password;
    url.hasUser = true;
    authority = authority.substr(at + 1);
  }
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected("unclosed IPv6 address");
    url.host = std::string(authority.substr(1, close - 1));
    authority = authority.substr(close + 1);
    if (!authority.empty() && !authority.starts_with(':')) return std::unexpected("bad port");
    if (!authority.empty()) url.port = std::string(authority.substr(1));
  } else {
    const auto colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) url.port = std::string(authority.substr(colon + 1));
  }
  if (url.host.empty()) return std::unexpected("missing host in address");
  if (url.port.empty()) url.port = DefaultPort(url.scheme);
  return url;
}

std::expected<std::optional<Url>, std::string> ProxyFor(const Url& target) {
  const bool secure = target.scheme == "wss" || target.scheme == "https";
  const std::string text = secure ? Env("HTTPS_PROXY", "https_proxy") : Env("HTTP_PROXY", "http_proxy");
  if (text.empty() || IsLoopback(target.host) || Excluded(target.host)) return std::nullopt;
  auto proxy = ParseUrl(text.find("://") == std::string::npos ? "http://" + text : text);
  if (!proxy) return std::unexpected("invalid proxy address: " + proxy.error());
  if (proxy->scheme != "http") return std::unexpected("proxy: unknown scheme: " + proxy->scheme);
  return std::optional<Url>(std::move(*proxy));
}

std::string BasicAuthorization(const Url& proxy) {
  return "Basic " + utils::Base64Encode(proxy.user + ":" + proxy.password);
}

}  // namespace client::miner::server::websocket
