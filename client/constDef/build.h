#pragma once
// The client's build as the pool, the line-list service, the operator's web
// services, the service manager and the banner see it.

#include <algorithm>
#include <array>
#include <string_view>

namespace client::constDef {

inline constexpr std::string_view kCoin = "NOCK";
inline constexpr std::string_view kVersion = "v1.0.3";
inline constexpr std::string_view kBuildNumber = "1";
inline constexpr std::string_view kBuildTime = "2025-08-14 16:45:21 GMT";

namespace detail {
inline constexpr auto kServiceVersionText = [] {
  std::array<char, kVersion.size() + 1 + kBuildNumber.size()> text{};
  auto end = std::ranges::copy(kVersion, text.begin()).out;
  *end++ = '.';
  std::ranges::copy(kBuildNumber, end);
  return text;
}();
}  // namespace detail

// The version and the build number joined by a point ("v1.0.3.1"): the
// version that the service manager, the line-list service, the status report
// and "/summary" carry.
inline constexpr std::string_view kServiceVersion(detail::kServiceVersionText.data(),
                                                  detail::kServiceVersionText.size());

}  // namespace client::constDef
