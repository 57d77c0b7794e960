#pragma once
// Jets of the matrix (mary) arms of the prover library, and the row routines
// that the hash and Merkle jets share with them. A row atom is one row of a
// mary as an atom: its step words with a top word 1 above them, or the bare
// word when the row is one word wide.

#include <cstdint>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::mary_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// Arms of the door `ave`, whose sample is a mary.
JetResult mary_swag_jet(Context& context, Noun subject);
JetResult mary_weld_jet(Context& context, Noun subject);
JetResult mary_transpose_jet(Context& context, Noun subject);
JetResult snag_one_jet(Context& context, Noun subject);
JetResult snag_as_bpoly_jet(Context& context, Noun subject);
JetResult change_step_jet(Context& context, Noun subject);

// Arms of the door `mary-utils`, whose sample is an element width.
JetResult fet_jet(Context& context, Noun subject);
JetResult lift_elt_jet(Context& context, Noun subject);

JetResult transpose_bpolys_jet(Context& context, Noun subject);
JetResult mary_to_list_jet(Context& context, Noun subject);

// The row atom of row i of the mary `ma`; BAIL_EXIT for a malformed mary or a
// row past its last.
JetResult snag_one(vm::mem::NockStack& stack, Noun ma, uint64_t i);

// The row atom of row i of data of row width `step`.
JetResult snag_one_fields(vm::mem::NockStack& stack, uint64_t i, uint32_t step, vm::noun::Atom dat);

// Row i of the mary `ma` as the bpoly [step row]; fails as snag_one does.
JetResult snag_as_bpoly(vm::mem::NockStack& stack, Noun ma, uint64_t i);

// The mary read with row width s: ma itself when s is its step, else
// [s [step·len/s dat]]. BAIL_EXIT for words that do not split into rows of s.
JetResult change_step(vm::mem::NockStack& stack, Noun ma, Noun s);

// The row atoms of the data `dat` of row width `step`, row 0 first; ~ when
// len is 0. The rows come from dat: len only decides the empty case.
JetResult mary_to_list_fields(vm::mem::NockStack& stack, Noun len, Noun dat, uint64_t step);

// 2^n for n up to 62; larger n logs an error and gives 0.
uint64_t bex(uint64_t n);

}  // namespace prover_jets::jets::mary_jets
