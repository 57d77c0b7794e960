#pragma once
// The program's name and banner, made of the build constants.

#include <string>
#include <string_view>

#include "constDef/build.h"

namespace client::program {

using constDef::kBuildNumber;
using constDef::kBuildTime;
using constDef::kCoin;
using constDef::kServiceVersion;
using constDef::kVersion;

// "Tarvo-Miner-NOCK".
std::string ServiceName();
// The banner's first lines: asterisks, miner, version and build time.
std::string VersionBanner();
// The line of 51 asterisks that opens and closes a banner.
std::string_view BannerRule();

}  // namespace client::program
