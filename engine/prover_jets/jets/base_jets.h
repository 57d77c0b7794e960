#pragma once
// Jets of the base-field arms of the prover library: Belt sum, difference,
// negation, product and power, the ordered root of unity, a rip that never
// gives the empty list, and the tests for canonical Belts.

#include <cstdint>

#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::base_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

JetResult badd_jet(Context& context, Noun subject);
JetResult bsub_jet(Context& context, Noun subject);
JetResult bneg_jet(Context& context, Noun subject);
JetResult bmul_jet(Context& context, Noun subject);
JetResult bpow_jet(Context& context, Noun subject);
JetResult ordered_root_jet(Context& context, Noun subject);
JetResult rip_correct_jet(Context& context, Noun subject);
JetResult based_jet(Context& context, Noun subject);
JetResult based_noun_jet(Context& context, Noun subject);

// The chunks of `atom` as rip gives them, or [0 ~] for 0.
JetResult rip_correct(Context& context, uint64_t bloq, uint64_t step, vm::noun::Atom atom);

// Whether every item of the list is a based atom (true for ~). The list must
// end in ~: a non-zero atom tail is fatal.
bool levy_based(Noun list);

}  // namespace prover_jets::jets::base_jets
