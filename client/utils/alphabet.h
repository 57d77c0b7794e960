#pragma once
// Reverse lookup for the text encodings: each byte's position in an
// alphabet.

#include <array>
#include <cstdint>
#include <string_view>

namespace client::utils {

inline constexpr std::uint8_t kNotInAlphabet = 0xff;

// Byte -> its position in `alphabet` (at most 255 characters), or kNotInAlphabet.
std::array<std::uint8_t, 256> AlphabetDecodeTable(std::string_view alphabet);

}  // namespace client::utils
