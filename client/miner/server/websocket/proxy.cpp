#include "miner/server/websocket/proxy.h"

#include <arpa/inet.h>

#include <ranges>

#include "utils/base64.h"
#include "utils/env.h"

namespace client::miner::server::websocket {
namespace {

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
  const std::string list = utils::FirstEnv({"NO_PROXY", "no_proxy"});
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

std::expected<Url, std::string> ParseAddress(std::string_view text) {
  auto url = utils::ParseUrl(text);
  if (!url) return std::unexpected(url.error());
  if (!url->hierarchical) return std::unexpected("missing scheme in address");
  if (url->host.empty()) return std::unexpected("missing host in address");
  return url;
}

std::expected<std::optional<Url>, std::string> ProxyFor(const Url& target) {
  const bool secure = target.scheme == "wss" || target.scheme == "https";
  const std::string text =
      secure ? utils::FirstEnv({"HTTPS_PROXY", "https_proxy"}) : utils::FirstEnv({"HTTP_PROXY", "http_proxy"});
  if (text.empty() || IsLoopback(target.host) || Excluded(target.host)) return std::nullopt;
  auto proxy = ParseAddress(utils::WithHttpScheme(text));
  if (!proxy) return std::unexpected("invalid proxy address: " + proxy.error());
  if (proxy->scheme != "http") return std::unexpected("proxy: unknown scheme: " + proxy->scheme);
  return std::optional<Url>(std::move(*proxy));
}

std::string BasicAuthorization(const Url& proxy) {
  return "Basic " + utils::Base64Encode(proxy.user.value_or("") + ":" + proxy.password.value_or(""));
}

}  // namespace client::miner::server::websocket
