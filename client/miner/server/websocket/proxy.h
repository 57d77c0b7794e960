#pragma once
// The environment's proxy for a pool address, in the manner of the standard
// variables: HTTPS_PROXY (or https_proxy) for "wss://" addresses, HTTP_PROXY
// (or http_proxy) for "ws://" ones, none for "localhost", loopback addresses
// and hosts that NO_PROXY (or no_proxy) names.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "utils/url.h"

namespace client::miner::server::websocket {

using utils::Url;

// A pool or proxy address: a "scheme://" URL with a host.
std::expected<Url, std::string> ParseAddress(std::string_view text);

// The proxy for a connection to `target`, or none. A proxy address without a
// scheme is an "http://" one.
std::expected<std::optional<Url>, std::string> ProxyFor(const Url& target);

// The "Proxy-Authorization" value for the proxy's user information.
std::string BasicAuthorization(const Url& proxy);

}  // namespace client::miner::server::websocket
