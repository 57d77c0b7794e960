#pragma once
// The local address towards the internet.

#include <expected>
#include <string>
#include <string_view>

namespace client::miner::util {

// A public DNS resolver's address; nothing is ever sent to it.
inline constexpr std::string_view kLocalIPProbe = "8.8.8.8:80";

// Connects a UDP socket towards `probe` (numeric "host:port" or
// "[v6]:port"), which sends nothing, and returns the socket's local address
// without its port ("[..]" kept for IPv6). Fails without a route.
std::expected<std::string, std::string> GetLocalIP(std::string_view probe = kLocalIPProbe);

}  // namespace client::miner::util
