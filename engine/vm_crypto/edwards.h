#pragma once
// Decoding of compressed Edwards25519 points (RFC 8032) and their birational map
// to the Montgomery u-coordinate that X25519 works on (RFC 7748).
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vm_crypto::edwards {

// The Montgomery u = (1 + y) / (1 - y) mod p of a compressed Edwards point, as 32
// little-endian bytes; nothing when the bytes are not a point: y not below p, or
// no x with the given sign satisfies the curve equation. The point (0, 1) maps
// to u = 0. Runs in variable time: only public keys come through here.
std::optional<std::array<uint8_t, 32>> montgomery_u(std::span<const uint8_t, 32> compressed);

}  // namespace vm_crypto::edwards
