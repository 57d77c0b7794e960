/*
 * Encodes each byte as two lower-case hex digits, high nibble first: 0xa5 becomes "a5", and empty
 * input gives empty text.
 */
#include "vm/hex.h"

namespace vm::hex {

std::string encode(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (const uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace vm::hex
