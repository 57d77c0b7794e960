#pragma once
// Jets of the prover library on extension-field polynomials (fpolys, the
// [len dat] nouns of Felt coefficients): building them from lists, evaluating
// them at a point and on a coset; and the list of consecutive integers.

#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::fp_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// [p offset order]: the values of p at offset·ω^k for k below order, ω the
// ordered root of order (a power of two, at least p's length).
JetResult fp_coseword_jet(Context& context, Noun subject);
// [fp x]: the Felt fp(x); the Felt zero for an empty fp.
JetResult fpeval_jet(Context& context, Noun subject);
// A list of Felts as an fpoly, in list order.
JetResult init_fpoly_jet(Context& context, Noun subject);
// A list of one-word atoms b as the fpoly of the Felts (b, 0, 0).
JetResult lift_to_fpoly_jet(Context& context, Noun subject);
// n gives the list 0 .. n-1, [a b] the list a .. b-1; direct atoms only.
JetResult range_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::fp_jets
