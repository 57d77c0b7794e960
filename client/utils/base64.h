#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), written canonically and
// read strictly: whole four-character groups, canonical padding, zero unused
// bits, no whitespace.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace client::utils {

std::string Base64Encode(std::span<const std::uint8_t> bytes);
std::string Base64Encode(std::string_view bytes);

// The decoded bytes, or an error text naming the first offending position.
std::expected<std::vector<std::uint8_t>, std::string> Base64Decode(std::string_view text);

}  // namespace client::utils
