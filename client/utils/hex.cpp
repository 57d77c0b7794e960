/*
 * Maps each byte's high then low four bits through a digit table, so 0xA5 becomes "a5".
 */
#include "utils/hex.h"

namespace client::utils {

std::string LowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (std::uint8_t byte : bytes) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

}  // namespace client::utils
