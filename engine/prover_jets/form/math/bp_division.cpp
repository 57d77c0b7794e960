#include "prover_jets/form/math/bp_division.h"

#include <algorithm>
#include <vector>

#include "prover_jets/fatal.h"
#include "prover_jets/form/math/series.h"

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

namespace {

bool canonical(std::span<const Belt> coefficients) {
  return std::ranges::all_of(coefficients, [](Belt c) { return c.value < poly::P; });
}

// Highest degree first.
std::vector<Belt> reversed(std::span<const Belt> coefficients) {
  return {coefficients.rbegin(), coefficients.rend()};
}

// Long division, the remainder worked on in place: every quotient
// coefficient is canonical, and so is every remainder word when a's are.
void long_division(std::span<const Belt> a, std::span<const Belt> b, std::span<Belt> q,
                   std::span<Belt> r) {
  const size_t da = a.size() - 1;
  const size_t db = b.size() - 1;
  std::vector<Belt> rem(a.begin(), a.end());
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

// The quotient reversed is the reversed dividend over the reversed divisor
// as power series; the remainder is a - q·b below deg b. With canonical a the
// words are long division's.
void newton_division(std::span<const Belt> a, std::span<const Belt> b, std::span<Belt> q,
                     std::span<Belt> r) {
  const size_t db = b.size() - 1;
  std::vector<Belt> q_reversed(q.size());
  series::quotient<Belt>(reversed(a), reversed(b), q_reversed);
  std::ranges::reverse_copy(q_reversed, q.begin());
  std::vector<Belt> qb(db);
  series::low_product<Belt>(q, b, qb);
  for (size_t i = 0; i < db; ++i) r[i] = poly::bsub(a[i], qb[i]);
}

}  // namespace

void bpdvr(std::span<const Belt> a, std::span<const Belt> b, std::span<Belt> q, std::span<Belt> r) {
  if (is_zero(b)) fatal("divide by zero\r");
  const DivisionSizes sizes = division_sizes(a, b);
  if (q.size() != sizes.quotient || r.size() != sizes.remainder) {
    fatal("division buffers of the wrong size");
  }
  if (is_zero(a)) return;
  // Zero coefficients above the degrees take no part.
  a = a.first(degree(a) + 1);
  b = b.first(degree(b) + 1);
  // Long division keeps raw remainder words that the products would reduce.
  if (a.size() >= b.size() && std::min(q.size(), b.size()) >= NEWTON_MIN && canonical(a)) {
    newton_division(a, b, q, r);
    return;
  }
  long_division(a, b, q, r);
}

}  // namespace prover_jets::form::math::bp_division
