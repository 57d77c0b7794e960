#pragma once
// Targets. A job's target is the noun [%bn limbs]: the tag %bn (0x6e62) and a
// null-terminated list of 32-bit limbs, least significant first. As bytes it is
// big-endian, 4 bytes per limb, most significant limb first, leading zeros kept
// (eight limbs always give 32 bytes).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "nockhost/noun/slab.h"
#include "vm/noun.h"

namespace ffi::target {

using nockhost::noun::slab::NounSlab;
using vm::noun::Noun;

inline constexpr uint64_t kBignumTag = 0x6e62;  // %bn

// The target bytes of [%bn limbs]. A limb that is a cell is skipped; the list
// may end in any atom; a limb's bits above 32 are dropped. Fails with "Not a
// cell: NotCell", "Not a bignum tag", "Data is neither an atom nor a cell" (an
// empty list too) or "Element 3 not convertible to u64: NotRepresentable".
std::expected<std::vector<uint8_t>, std::string> target_noun_to_bytes(Noun noun);

// [%bn limbs] of big-endian bytes whose count is a multiple of 4, built in
// `slab`; no bytes give the one zero limb [%bn [0 0]].
Noun target_noun_from_bytes(NounSlab& slab, std::span<const uint8_t> bytes);

// Whether the big-endian number `dig` is at most `target`; leading zero bytes
// do not count.
bool meets_target(std::span<const uint8_t> dig, std::span<const uint8_t> target);

// "[00, 0a, ff]": bytes as the debug events show them.
std::string hex_list(std::span<const uint8_t> bytes);

}  // namespace ffi::target
