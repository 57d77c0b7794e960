#pragma once
// Base-field helpers shared by the transforms: the bit-reversal permutations of
// power-of-two lengths. (The Felt inverse declared with Felt is defined here.)
//
// BIT_REVERSE_TABLE holds the permutations of the lengths 4 to 4096 and 65536.
// It is built once per process by its first user on any thread, while any
// other user waits, and is read-only afterwards.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace prover_jets::form::math::bpoly {

using BitReverseMap = std::unordered_map<uint64_t, std::vector<uint64_t>>;

class BitReverseTable {
 public:
  // The map, built on first use; once built, a read costs one check.
  const BitReverseMap& map() const;
};

inline constexpr BitReverseTable BIT_REVERSE_TABLE{};

// The table's permutation of n positions, or none for a length it lacks.
std::optional<std::span<const uint64_t>> bit_reverse_table_get(uint64_t n);

// x with its k low bits reversed (and the bits above dropped); k at most 64.
uint64_t reverse_low_bits(uint64_t x, uint32_t k);

// The n indices 0 .. n-1, each with its k low bits reversed; a
// k above 64 counts as 64.
std::vector<uint64_t> bit_reverse_indices(uint32_t k, uint64_t n);

// The bit-reversal permutation of n positions, n a power of two: a copy of the
// table's vector when it has one, else computed.
std::vector<uint64_t> bit_reverse_permutation(uint64_t n);

}  // namespace prover_jets::form::math::bpoly
