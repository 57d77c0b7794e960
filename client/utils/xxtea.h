#pragma once
// XXTEA (corrected block TEA) over little-endian 32-bit words, with the
// plaintext length carried in the block's last word.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace client::utils {

using XxteaKey = std::array<std::uint8_t, 16>;

// The first 16 bytes of a key text, zero-filled when it is shorter.
XxteaKey XxteaKeyFromText(std::string_view text);

// Pads the plaintext with zero bytes to whole words, appends its length as a
// last word and enciphers the block. Empty plaintext gives empty ciphertext.
std::vector<std::uint8_t> XxteaEncrypt(std::span<const std::uint8_t> plaintext, const XxteaKey& key);

// Deciphers a block of at least two whole words and gives the plaintext that
// its last word measures; nothing when the block or the length is malformed.
std::optional<std::vector<std::uint8_t>> XxteaDecrypt(std::span<const std::uint8_t> ciphertext, const XxteaKey& key);

}  // namespace client::utils
