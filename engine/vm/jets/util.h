#pragma once
// Helpers shared by the jets of every subsystem.

#include <cstdint>
#include <expected>

#include "vm/bitslice.h"
#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::jets::util {

// Every bit count these helpers compute stays below 2^47 bits.
inline constexpr uint64_t MAX_BITS = (uint64_t{1} << 47) - 1;

// Words filled by `step` blocks of 2^bloq bits (bloq taken modulo 64), or
// BAIL_FAIL past the bit limit.
std::expected<uint64_t, JetErr> bite_to_word(uint64_t bloq, uint64_t step);

// The noun at `axis`, or BAIL_EXIT when the axis is 0 or walks through an atom.
JetResult slot(noun::Noun noun, uint64_t axis);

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
