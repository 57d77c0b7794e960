#pragma once
// Extension-field polynomials as plain coefficient sequences (lowest degree
// first, Felt coefficients): the quotient of a division and the value at a
// point. Neither touches a noun.

#include <cstddef>
#include <span>
#include <vector>

#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::fpoly {

// From this length of both the quotient and the divisor on, fpdiv_ divides
// by Newton iteration with transform products instead of long division.
inline constexpr size_t NEWTON_MIN = 128;

// The quotient of a by b, the remainder dropped: a.len - b.len + 1 Felts when
// a.len >= b.len, else one. With b's last stored coefficient nonzero it is the
// quotient of long division; an empty or zero operand, or a divisor ending in
// zero, gives zeros. Never fails.
std::vector<poly::Felt> fpdiv_(std::span<const poly::Felt> a, std::span<const poly::Felt> b);

// The polynomial's value at x by Horner's rule. Fatal for no coefficients.
poly::Felt fpeval(std::span<const poly::Felt> coefficients, const poly::Felt& x);

}  // namespace prover_jets::form::math::fpoly
