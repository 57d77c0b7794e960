#pragma once
// The radix-2 number-theoretic transform of base-field and extension-field
// vectors: with a primitive n-th root of unity r, output k is the value at r^k
// of the polynomial whose coefficients are the input.
//
// The network is the decimation-in-time one: the input in bit-reversed order,
// then log2 n stages of butterflies; stage h (half-width h) uses the twiddles
// (r^(n/2h))^j, j < h. The fast transform runs exactly these butterflies in a
// cache-friendly order, with AVX2 where the processor has it, so its output is
// the plain network's word for word, for raw input words too.

#include <cstdint>
#include <span>

#include "prover_jets/form/math/lanes.h"
#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::bp_transform {

// The code that runs the butterflies: plain 64-bit words, or AVX2 four at a time.
using lanes::fastest_lanes;
using lanes::Lanes;
using lanes::lanes_supported;

// Transforms `input` (n Belts, n a power of two) with `root` into `output`
// (n Belts). The root is taken as given: nothing checks its order. Fatal when
// the two lengths differ.
void ntt(std::span<const poly::Belt> input, poly::Belt root, std::span<poly::Belt> output);
// The same with the given lanes; fatal where the processor lacks them.
void ntt(std::span<const poly::Belt> input, poly::Belt root, std::span<poly::Belt> output,
         Lanes lanes);
// The same network over Felts, the root a Felt: the extension-field transform.
void ntt(std::span<const poly::Felt> input, const poly::Felt& root, std::span<poly::Felt> output);

// The network stage by stage in index order, as written above, with a fresh
// twiddle vector per stage: the reference the fast transform must match.
void literal_ntt(std::span<const poly::Belt> input, poly::Belt root, std::span<poly::Belt> output);

// The product of the polynomials a and b (both nonempty) into `out`, of
// length len a + len b - 1, through transforms of the next power of two: the
// same canonical coefficients as the schoolbook product, for raw words too.
// Fatal when out has another length or the product exceeds 2^32 coefficients.
void multiply(std::span<const poly::Belt> a, std::span<const poly::Belt> b,
              std::span<poly::Belt> out);
// The same over Felts whose coefficients are canonical.
void multiply(std::span<const poly::Felt> a, std::span<const poly::Felt> b,
              std::span<poly::Felt> out);

}  // namespace prover_jets::form::math::bp_transform
