#pragma once
// Byte lists from nouns and host values.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "nockhost/noun/error.h"
#include "vm/noun.h"

namespace nockhost::utils::bytes {

// The longest list len_data_to_vec makes: its callers (the Argon2 message and
// salt) are bounded by 2^32 - 1 bytes, and a larger claim is refused before
// anything is allocated.
inline constexpr uint64_t MAX_LEN = (uint64_t{1} << 32) - 1;

// A [len data] noun as len bytes: data's significant bytes, most significant
// first, then zeros up to len ([4 0x102] gives 01 02 00 00). NotCell, NotAtom,
// or NotRepresentable for a len above MAX_LEN or a data with more significant
// bytes than len.
vm::noun::Result<std::vector<uint8_t>> len_data_to_vec(vm::noun::Noun noun);

// Host values as bytes; never fails.
using ToBytesResult = std::expected<std::vector<uint8_t>, noun::error::HostError>;
// The 8 bytes, least significant first.
ToBytesResult to_bytes(uint64_t value);
// A copy.
ToBytesResult to_bytes(std::span<const uint8_t> bytes);

}  // namespace nockhost::utils::bytes
