/*
 * Converts between hex text and bytes for the crypto tests' known answers. bytes decodes pairs of
 * digits, and array fits that decoding into a fixed-size array. text encodes through the VM's own
 * hex encoder, and of views a string's characters as bytes.
 */
#pragma once
// Hex text to bytes and back, for the known answers of the crypto tests.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vm/hex.h"

namespace test_hex {

// Only digits and lowercase a to f decode as intended. The loop needs both digits of a pair, so a
// trailing odd digit is dropped: "abc" yields the single byte 0xab.
inline std::vector<uint8_t> bytes(std::string_view hex) {
  auto nibble = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    return static_cast<uint8_t>(c - 'a' + 10);
  };
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return out;
}

template <size_t N>
std::array<uint8_t, N> array(std::string_view hex) {
  // A shorter decoding leaves the remaining bytes zero, and a longer one is cut to N bytes.
  std::array<uint8_t, N> out{};
  const auto decoded = bytes(hex);
  std::copy_n(decoded.begin(), std::min(N, decoded.size()), out.begin());
  return out;
}

inline std::string text(std::span<const uint8_t> bytes) { return vm::hex::encode(bytes); }

// The span points into the viewed characters without copying them, so it is only usable while they
// live.
inline std::span<const uint8_t> of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace test_hex
