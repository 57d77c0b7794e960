#pragma once
// Long division of base-field polynomials, coefficients lowest degree first.
// Zero coefficients above a polynomial's degree (the position of its last
// nonzero coefficient, 0 when there is none) take no part.

#include <cstddef>
#include <span>

#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::bp_division {

// Index of the last nonzero coefficient; 0 when there is none.
size_t degree(std::span<const poly::Belt> coefficients);
bool is_zero(std::span<const poly::Belt> coefficients);

struct DivisionSizes {
  size_t quotient;
  size_t remainder;
};

// The buffer sizes `bpdvr` fills: deg a - deg b + 1 (or 1) quotient slots and
// deg b + 1 remainder slots; 1 and 1 for a zero dividend.
DivisionSizes division_sizes(std::span<const poly::Belt> a, std::span<const poly::Belt> b);

// From this length of both the quotient and the divisor on, bpdvr divides
// by Newton iteration with transform products instead of long division.
inline constexpr size_t NEWTON_MIN = 128;

// a = q·b + r. q and r come zeroed, sized by division_sizes; r is written
// below deg b and stays zero above. Fatal for a zero divisor or wrong sizes.
// Either way of dividing gives the same words.
void bpdvr(std::span<const poly::Belt> a, std::span<const poly::Belt> b, std::span<poly::Belt> q,
           std::span<poly::Belt> r);

}  // namespace prover_jets::form::math::bp_division
