#pragma once
// The client's build as the pool and the line-list service see it.

#include <string_view>

namespace client::miner::server::build {

inline constexpr std::string_view kVersion = "v1.0.3";
inline constexpr std::string_view kBuildNumber = "1";
inline constexpr std::string_view kBuildTime = "2025-08-14 16:45:21 GMT";
inline constexpr std::string_view kServiceVersion = "v1.0.3.1";

}  // namespace client::miner::server::build
