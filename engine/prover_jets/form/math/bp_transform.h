#pragma once
// The radix-2 number-theoretic transform of base-field and extension-field
// vectors: with a primitive n-th root of unity r, output k is the value at r^k
// of the polynomial whose coefficients are the input.

#include <span>

#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::bp_transform {

// Transforms `input` (n Belts, n a power of two) with `root` into `output`
// (n Belts). The root is taken as given: nothing checks its order. Fatal when
// the two lengths differ.
void ntt(std::span<const poly::Belt> input, poly::Belt root, std::span<poly::Belt> output);
// The same network over Felts, the root a Felt: the extension-field transform.
void ntt(std::span<const poly::Felt> input, const poly::Felt& root, std::span<poly::Felt> output);

// The product of the polynomials a and b (both nonempty) into `out`, of
// length len a + len b - 1, through transforms of the next power of two: the
// same canonical coefficients as the schoolbook product, for raw words too.
// Fatal when out has another length or the product exceeds 2^32 coefficients.
void multiply(std::span<const poly::Belt> a, std::span<const poly::Belt> b,
              std::span<poly::Belt> out);

}  // namespace prover_jets::form::math::bp_transform
