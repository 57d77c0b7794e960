#pragma once
// The client's build as the pool, the line-list service, the operator's web
// services, the service manager and the banner see it.

#include <string_view>

namespace client::constDef {

inline constexpr std::string_view kCoin = "NOCK";
inline constexpr std::string_view kVersion = "v1.0.3";
inline constexpr std::string_view kBuildNumber = "1";
inline constexpr std::string_view kBuildTime = "2025-08-14 16:45:21 GMT";
// The version the service manager, the line-list service and the status
// report carry.
inline constexpr std::string_view kServiceVersion = "v1.0.3.1";

}  // namespace client::constDef
