#include "prover_jets/form/math/bp_division.h"

#include <algorithm>
#include <vector>

#include "prover_jets/fatal.h"

namespace prover_jets::form::math::bp_division {

using poly::Belt;

size_t degree(std::span<const Belt> coefficients) {
  for (size_t i = coefficients.size(); i-- > 0;) {
    if (coefficients[i].value != 0) return i;
  }
  return 0;
}

bool is_zero(std::span<const Belt> coefficients) {
  return std::ranges::all_of(coefficients, [](Belt c) { return c.value == 0; });
}

DivisionSizes division_sizes(std::span<const Belt> a, std::span<const Belt> b) {
  if (is_zero(a)) return {1, 1};
  const size_t da = degree(a);
  const size_t db = degree(b);
  return {da >= db ? da - db + 1 : 1, db + 1};
}

void bpdvr(std::span<const Belt> a, std::span<const Belt> b, std::span<Belt> q, std::span<Belt> r) {
  if (is_zero(b)) fatal("divide by zero\r");
  const DivisionSizes sizes = division_sizes(a, b);
  if (q.size() != sizes.quotient || r.size() != sizes.remainder) {
    fatal("division buffers of the wrong size");
  }
  if (is_zero(a)) return;
  const size_t da = degree(a);
  const size_t db = degree(b);
  std::vector<Belt> rem(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(da + 1));
  if (da >= db) {
    const Belt lead_inverse = poly::binv(b[db]);
    for (size_t top = da + 1; top-- > db;) {
      const Belt c = poly::bmul(lead_inverse, rem[top]);
      q[top - db] = c;
      for (size_t j = 0; j <= db; ++j) {
        rem[top - j] = poly::bsub(rem[top - j], poly::bmul(c, b[db - j]));
      }
    }
  }
  std::copy_n(rem.begin(), std::min(db, rem.size()), r.begin());
}

}  // namespace prover_jets::form::math::bp_division
