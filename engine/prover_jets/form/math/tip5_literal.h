#pragma once
// The Tip5 permutation exactly as its rounds are written: the byte S-box of
// elements 0-3, the power map as three field products, the linear layer as
// 256 field products summed with badd, the constants added with badd. It is
// the reference the fast permutation must match word for word, raw words of p
// or more included; tests and benchmarks run it beside the fast one, and
// nothing in the engine calls it.

#include <cstdint>

#include "prover_jets/form/math/tip5.h"

namespace prover_jets::form::math::tip5_literal {

// w^7 = w·w^2·w^4 of the word as it is, canonical.
uint64_t power_7(uint64_t word);

// The seven rounds in place.
void permute(tip5::State& state);

}  // namespace prover_jets::form::math::tip5_literal
