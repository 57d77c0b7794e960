#pragma once
// The program's build constants.

#include <string>
#include <string_view>

namespace client::program {

inline constexpr std::string_view kCoin = "NOCK";
inline constexpr std::string_view kVersion = "v1.0.3";
inline constexpr std::string_view kBuildNumber = "1";
inline constexpr std::string_view kBuildTime = "2025-08-14 16:45:21 GMT";
inline constexpr std::string_view kServiceVersion = "v1.0.3.1";

// "Tarvo-Miner-NOCK".
std::string ServiceName();
// The banner's first lines: asterisks, miner, version and build time.
std::string VersionBanner();
// The line of 51 asterisks that opens and closes a banner.
std::string_view BannerRule();

}  // namespace client::program
