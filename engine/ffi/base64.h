#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), written canonically and read
// strictly: alphabet characters in groups of four, the last group padded exactly
// as the writer pads it, the unused bits of the last data character zero, and
// nothing else (no whitespace, no URL-safe characters).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ffi::base64 {

std::string encode(std::span<const uint8_t> bytes);

// Fails with the display text of the first fault found: "Invalid byte 10,
// offset 4.", "Encoded text cannot have a 6-bit remainder.", "Invalid padding"
// or "Invalid last symbol 66, offset 1.".
std::expected<std::vector<uint8_t>, std::string> decode(std::string_view text);

}  // namespace ffi::base64
