#pragma once
// Jets of the prover's stark-core that hand the heaviest steps of proof
// generation to native code: the column transforms of a trace table and the
// DEEP composition polynomial.

#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::proof_gen_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// [mary a b]: the bpoly of len·N Belts holding, row after row, the values of
// each row polynomial on the domain of size N = a·b (a power of two up to
// 2^32, at least step), in natural order. A mary of no rows gives the empty
// bpoly whatever a and b are.
JetResult precompute_ntts_jet(Context& context, Noun subject);

// [trace-polys trace-openings composition-pieces composition-piece-openings
//  weights omicrons deep-point second-deep-point]: the fpoly of the DEEP
// composition polynomial.
JetResult compute_deep_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::proof_gen_jets
