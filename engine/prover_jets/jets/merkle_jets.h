#pragma once
// The Merkle heap of a matrix's rows: one Tip5 leaf digest per row (the row
// hashed as a one-column mary hashable), every inner node the fixed-length
// hash of its two children, laid out in heap order with the root at row 0.

#include <cstdint>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::merkle_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// Sample the mary [step [len dat]]: [h [root heap]], h the bit length of len
// and heap the mary [5 [2^h - 1 digests]]. Punt for a row count that is not a
// power of two, whose heap has no settled form.
JetResult bp_build_merk_heap_jet(Context& context, Noun subject);

// Sample [mary i]: row i's first five words (the row's top word 1 and zeros
// past it) as a digest noun.
JetResult snag_as_digest_jet(Context& context, Noun subject);
JetResult snag_as_digest(vm::mem::NockStack& stack, Noun mary, uint64_t i);

}  // namespace prover_jets::jets::merkle_jets
