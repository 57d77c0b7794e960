#pragma once
// BLAKE3 hash of a byte string (the default hash mode, 32-byte output).
#include <array>
#include <cstdint>
#include <span>

namespace vm_crypto::blake3 {

using Digest = std::array<uint8_t, 32>;

Digest hash(std::span<const uint8_t> input);

}  // namespace vm_crypto::blake3
