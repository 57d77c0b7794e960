#pragma once
// Helpers shared by the jets of every subsystem.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "vm/bitslice.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::jets::util {

// Every bit count these helpers compute stays below 2^47 bits.
inline constexpr uint64_t MAX_BITS = (uint64_t{1} << 47) - 1;

// count × 2^bloq when it stays within MAX_BITS; none otherwise.
std::optional<uint64_t> block_bits(uint64_t count, uint64_t bloq);

// Up to 64 bits of `words` from bit `position` (which lies inside them); bits
// past the end read as 0.
uint64_t read_bits(std::span<const uint64_t> words, uint64_t position, uint64_t count);

// Words filled by `step` blocks of 2^bloq bits (bloq taken modulo 64), or
// BAIL_FAIL past the bit limit.
std::expected<uint64_t, JetErr> bite_to_word(uint64_t bloq, uint64_t step);

// The noun at `axis`, or BAIL_EXIT when the axis is 0 or walks through an atom.
JetResult slot(noun::Noun noun, uint64_t axis);

// The atom at `axis` of the subject; BAIL_EXIT for a missing axis or a cell.
std::expected<noun::Atom, JetErr> atom_at(noun::Noun subject, uint64_t axis);

struct AtomPair {
  noun::Atom head;
  noun::Atom tail;
};
// The sample [a b] of two atoms, at subject axes 12 and 13, a tested first.
std::expected<AtomPair, JetErr> atom_pair(noun::Noun subject);

// A byte count or length from a sample: BAIL_FAIL unless it is a direct atom.
std::expected<uint64_t, JetErr> direct_value(noun::Atom atom);

// An atom's bytes are little-endian: byte 0 is the least significant, and its
// byte length counts its significant bytes.
uint64_t byte_length(const noun::Atom& atom);

// The significant bytes, least significant first. The view of a direct atom
// borrows the word held by `atom`, which must outlive it.
std::span<const uint8_t> significant_bytes(const noun::Atom& atom);
std::span<const uint8_t> significant_bytes(const noun::Atom&&) = delete;

// Whether `words` more words fit the free gap of the stack's current frame.
// Buffers sized from a sample are checked here before they are allocated, so
// an impossible size is a failure value, not an out-of-memory fault.
bool has_room(const mem::NockStack& stack, uint64_t words);

// Words for `bytes` bytes, rounded up.
constexpr uint64_t words_for(uint64_t bytes) { return bytes / 8 + (bytes % 8 != 0); }

// An uninitialised byte buffer of whole words in the current frame; the
// caller has checked the room with has_room.
std::span<uint8_t> scratch(mem::NockStack& stack, uint64_t bytes);

// Copies `step` blocks of 2^bloq bits from block `from` of `source` to block
// `to` of `destination`, stopping at the source's end. BAIL_FAIL past the bit
// limit; a destination too short for the range is fatal (callers size it).
std::expected<void, JetErr> chop(uint64_t bloq, uint64_t from, uint64_t step, uint64_t to,
                                 bitslice::BitSliceMut destination, bitslice::BitSlice source);

// Calls `gate` with `sample`: evaluates [9 2 0 1] on [battery sample context].
// BAIL_EXIT when the gate is not [battery [sample context]]; a failing call
// gives Fail with the evaluation's error.
JetResult slam(interpreter::Context& context, noun::Noun gate, noun::Noun sample);

}  // namespace vm::jets::util
