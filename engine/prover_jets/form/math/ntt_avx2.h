#pragma once
// The transform's butterfly stages with AVX2, four words at a time, for the
// processors that have it; chosen at run time, so the program runs anywhere.

#include <cstdint>

#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::ntt_avx2 {

// The butterfly stages of the network on a (n = 2^k >= 2 words in bit-reversed
// order) with the twiddles tw: the same words as the scalar stages. Only
// where the processor has AVX2.
void run(poly::Belt* a, uint64_t n, uint64_t k, const poly::Belt* tw);

// How many powers `extend_powers` takes as given.
inline constexpr uint64_t POWER_CHAINS = 32;

// With powers[j] = w^j for j < POWER_CHAINS (canonical) and step =
// w^POWER_CHAINS, fills in the canonical powers of w below count, a multiple
// of POWER_CHAINS: the same words bmul gives. Only where the processor has
// AVX2.
void extend_powers(poly::Belt* powers, uint64_t count, poly::Belt step);

}  // namespace prover_jets::form::math::ntt_avx2
