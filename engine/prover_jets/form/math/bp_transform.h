#pragma once
// The radix-2 number-theoretic transform of base-field vectors: with a
// primitive n-th root of unity r, output k is the value at r^k of the
// polynomial whose coefficients are the input.

#include <span>

#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::bp_transform {

// Transforms `input` (n Belts, n a power of two) with `root` into `output`
// (n Belts). The root is taken as given: nothing checks its order. Fatal when
// the two lengths differ.
void ntt(std::span<const poly::Belt> input, poly::Belt root, std::span<poly::Belt> output);

}  // namespace prover_jets::form::math::bp_transform
