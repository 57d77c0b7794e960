#pragma once
// The mug: a noun's 31-bit structural hash (MurmurHash3 x86_32 folded to 31
// bits), cached in the metadata word of every allocated noun once computed.
// Equal nouns have equal mugs; a mug is never 0.

#include <cstdint>
#include <optional>
#include <span>

#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::mug {

using noun::Atom;
using noun::Noun;

inline constexpr uint32_t ATOM_SEED = 0xcafebabe;
inline constexpr uint32_t CELL_SEED = 0xdeadbeef;
// Stand-ins for a hash that folds to 0.
inline constexpr uint32_t ATOM_FALLBACK = 0x7fff;
inline constexpr uint32_t CELL_FALLBACK = 0xfffe;

uint32_t murmur3_x86_32(std::span<const uint8_t> bytes, uint32_t seed);

// Significant bytes: index of the highest non-zero byte plus 1; 0 for the atom 0.
uint64_t met3_usize(Atom atom);
// MurmurHash3 of the atom's significant bytes, least significant first, folded
// to 31 bits; `fallback` when the fold is 0.
uint32_t calc_mug_u32_with_seed(uint32_t seed, uint32_t fallback, Atom atom);
uint32_t calc_atom_mug_u32(Atom atom);
// The hash of the atom head_mug + tail_mug × 2^32.
uint32_t calc_cell_mug_u32(uint32_t head_mug, uint32_t tail_mug);
// A direct atom's mug (computed now) or an allocated noun's cached one.
std::optional<uint32_t> get_mug(Noun noun);
// The noun's mug, computing and caching every missing mug below it. Walks with
// a frame of its own on `stack`, so it must not run in the cleanup phase.
uint32_t mug_u32(mem::NockStack& stack, Noun noun);

}  // namespace vm::mug
