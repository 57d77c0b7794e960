#pragma once
// Jets of the prover library's extension-field core that pack Felts and
// transform fpolys, and the writer of a Felt atom the field jets share.

#include "prover_jets/form/poly.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::fpntt_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// The Felt atom of `felt`: the four words c0, c1, c2, 1. Never fails.
Noun felt_as_noun(vm::mem::NockStack& stack, const form::poly::Felt& felt);

// [a b c ~], three one-word atoms taken unchanged, as the Felt a + b·x + c·x².
JetResult frep_jet(Context& context, Noun subject);
// [fp root]: the values of fp at root^k for k below its length, a power of two.
JetResult fp_ntt_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::fpntt_jets
