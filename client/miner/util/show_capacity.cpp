/*
 * Formats a byte count in the largest binary unit it reaches, with two decimals.
 */
#include "miner/util/show_capacity.h"

#include <cstdio>

namespace client::miner::util {

std::string ToShowCapacity(std::uint64_t size) {
  struct Unit {
    int shift;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{50, "PiB"}, {40, "TiB"}, {30, "GiB"}, {20, "MiB"}, {10, "KiB"}};
  char buf[64];
  for (const Unit& unit : kUnits) {
    const std::uint64_t threshold = std::uint64_t{1} << unit.shift;
    // Units are tried from largest to smallest: 1536 gives "1.50 KiB", and 1023 falls through to
    // "1023 B".
    if (size >= threshold) {
      std::snprintf(buf, sizeof buf, "%.02f %s", static_cast<double>(size) / static_cast<double>(threshold), unit.name);
      return buf;
    }
  }
  return std::to_string(size) + " B";
}

}  // namespace client::miner::util
