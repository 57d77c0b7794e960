#pragma once
// Base58 with the Bitcoin alphabet: each leading zero byte is one "1", the
// rest is the big-endian number written in base 58.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace client::utils {

std::string Base58Encode(std::span<const std::uint8_t> bytes);

// The decoded bytes, or an error text naming the first character outside the
// alphabet.
std::expected<std::vector<std::uint8_t>, std::string> Base58Decode(std::string_view text);

}  // namespace client::utils
