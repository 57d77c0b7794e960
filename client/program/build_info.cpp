/*
 * Builds the program's name from the coin constant, and the version banner, which opens with the
 * asterisk rule and ends every line with a newline.
 */
#include "program/build_info.h"


namespace client::program {

std::string ServiceName() { return "Tarvo-Miner-" + std::string(kCoin); }

std::string_view BannerRule() { return "***************************************************"; }

std::string VersionBanner() {
  return std::string(BannerRule()) + "\n**** Miner:" + ServiceName() + "\n**** Version:" + std::string(kVersion) + " " +
         std::string(kBuildNumber) + "\n**** BuildTime:" + std::string(kBuildTime) + "\n";
}

}  // namespace client::program
