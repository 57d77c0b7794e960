#pragma once
// Jets of the base-field polynomial arms of the prover library (bpolys, the
// [len dat] nouns of Belt coefficients): list conversion, sum, negation,
// difference, scaling, product, coefficient-wise product, zero test,
// evaluation at a Felt, the transforms on subgroups and cosets, and division.

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::bp_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

JetResult bpoly_to_list_jet(Context& context, Noun subject);
JetResult bpadd_jet(Context& context, Noun subject);
JetResult bpneg_jet(Context& context, Noun subject);
JetResult bpsub_jet(Context& context, Noun subject);
JetResult bpscal_jet(Context& context, Noun subject);
JetResult bpmul_jet(Context& context, Noun subject);
JetResult bp_hadamard_jet(Context& context, Noun subject);
JetResult bp_is_zero_jet(Context& context, Noun subject);
JetResult bpeval_lift_jet(Context& context, Noun subject);

JetResult bp_ntt_jet(Context& context, Noun subject);
JetResult bp_fft_jet(Context& context, Noun subject);
JetResult bp_shift_jet(Context& context, Noun subject);
JetResult bp_coseword_jet(Context& context, Noun subject);

JetResult bpdvr_jet(Context& context, Noun subject);

// The coefficients of a bpoly as a list, lowest degree first; BAIL_EXIT for a
// noun that is not a bpoly.
JetResult bpoly_to_list(vm::mem::NockStack& stack, Noun bpoly);

}  // namespace prover_jets::jets::bp_jets
