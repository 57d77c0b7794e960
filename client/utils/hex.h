#pragma once
// Bytes as lower-case hexadecimal text, two digits a byte.

#include <cstdint>
#include <span>
#include <string>

namespace client::utils {

std::string LowerHex(std::span<const std::uint8_t> bytes);

}  // namespace client::utils
