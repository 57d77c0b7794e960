#pragma once
// Native bit-block functions on atoms, shared by the bit jets and by other
// jets that build or split atoms. An atom is an unbounded bit string, least
// significant bit first; a block of bloq b is 2^b bits, numbered from the low
// end. Results are normalised atoms on the given stack.

#include <cstdint>
#include <expected>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::bits::util {

// A result built by a bit jet holds at most this many bits (2^41 - 1 words).
inline constexpr uint64_t MAX_RESULT_BITS = (uint64_t{1} << 47) - 64;
// Block counts and shift distances stay below this.
inline constexpr uint64_t BLOCK_LIMIT = uint64_t{1} << 47;
// The largest bloq a bite or a bare bloq argument may name.
inline constexpr uint64_t MAX_BLOQ = 46;

struct Bite {
  uint64_t bloq;
  uint64_t step;
};

// A bite noun: an atom bloq (step 1) or [bloq step]. BAIL_EXIT when the bloq
// or step is not a direct atom, BAIL_FAIL for a bloq above 46.
std::expected<Bite, JetErr> decode_bite(noun::Noun bite);
// A bare bloq argument, with the same checks as a bite's bloq.
std::expected<uint64_t, JetErr> decode_bloq(noun::Noun bloq);

// Significant bits: 0 for 0.
uint64_t bit_length(const noun::Atom& atom);

// 2^a. The caller keeps a within what the stack can hold.
noun::Atom bex(mem::NockStack& stack, uint64_t a);

// Blocks of 2^bloq bits that the atom occupies; bloq at most 63.
uint64_t met(uint64_t bloq, const noun::Atom& atom);

// atom shifted up by `step` blocks. BAIL_FAIL past the bit limits or beyond
// the stack's free space.
JetResult lsh(mem::NockStack& stack, uint64_t bloq, uint64_t step, noun::Atom atom);

// The atom cut into chunks of `step` blocks, lowest first; ~ for 0. BAIL_EXIT
// for a zero step of a non-zero atom, BAIL_FAIL when the list would not fit
// the stack.
JetResult rip(mem::NockStack& stack, uint64_t bloq, uint64_t step, noun::Atom atom);

// The items' atoms, each cut to its step of blocks, laid end to end from
// `list` of [step atom]. BAIL_EXIT for a malformed list, BAIL_FAIL past the
// bit limits.
JetResult can(mem::NockStack& stack, uint64_t bloq, noun::Noun list);

// The atoms of `list` laid end to end, each taking its own met(bloq) blocks.
// BAIL_EXIT for a malformed list, BAIL_FAIL past the bit limits.
JetResult rap(mem::NockStack& stack, uint64_t bloq, noun::Noun list);

// Bitwise OR.
noun::Atom con(mem::NockStack& stack, noun::Atom a, noun::Atom b);

}  // namespace vm::jets::bits::util
