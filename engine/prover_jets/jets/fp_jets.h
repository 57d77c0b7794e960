#pragma once
// Jets of the prover library that build extension-field polynomials (fpolys,
// the [len dat] nouns of Felt coefficients) from lists, and the list of
// consecutive integers.

#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::fp_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// A list of Felts as an fpoly, in list order.
JetResult init_fpoly_jet(Context& context, Noun subject);
// A list of one-word atoms b as the fpoly of the Felts (b, 0, 0).
JetResult lift_to_fpoly_jet(Context& context, Noun subject);
// n gives the list 0 .. n-1, [a b] the list a .. b-1; direct atoms only.
JetResult range_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::fp_jets
