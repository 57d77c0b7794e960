#pragma once
// The Tip5 permutation with AVX2 in the linear layer and in two thirds of the
// power map, for the processors that have it; chosen at run time by
// tip5::permute, so the program runs anywhere.

#include "prover_jets/form/math/tip5.h"

namespace prover_jets::form::math::tip5_avx2 {

// The same words as tip5::permute. Only where the processor has AVX2.
void permute(tip5::State& state);

}  // namespace prover_jets::form::math::tip5_avx2
