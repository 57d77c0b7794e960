#pragma once
// Jets of the extension-field arms of the prover library: Felt sum,
// difference, negation, product, inverse, quotient and power, and zip-roll,
// which folds a gate over two lists taken pairwise.

#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::fext_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

JetResult fadd_jet(Context& context, Noun subject);
JetResult fsub_jet(Context& context, Noun subject);
JetResult fneg_jet(Context& context, Noun subject);
JetResult fmul_jet(Context& context, Noun subject);
JetResult finv_jet(Context& context, Noun subject);
JetResult fdiv_jet(Context& context, Noun subject);
JetResult fpow_jet(Context& context, Noun subject);
// [list_a [list_b gate]]: the gate's accumulator after it has been called on
// [[a b] acc] for each pair of items, in list order.
JetResult zip_roll_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::fext_jets
