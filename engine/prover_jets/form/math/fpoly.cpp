#include "prover_jets/form/math/fpoly.h"

#include <algorithm>
#include <string>

#include "prover_jets/fatal.h"
#include "prover_jets/form/math/series.h"

namespace prover_jets::form::math::fpoly {
namespace {

using poly::Felt;

size_t degree(std::span<const Felt> coefficients) {
  for (size_t i = coefficients.size(); i-- > 0;) {
    if (coefficients[i] != Felt::zero()) return i;
  }
  return 0;
}

// The coefficients times `scale`, highest first.
std::vector<Felt> reversed_scaled(std::span<const Felt> coefficients, const Felt& scale) {
  std::vector<Felt> out(coefficients.size());
  std::ranges::transform(coefficients, out.rbegin(),
                         [&](const Felt& c) { return poly::fmul(c, scale); });
  return out;
}

}  // namespace

std::vector<Felt> fpdiv_(std::span<const Felt> a, std::span<const Felt> b) {
  const size_t qlen = a.size() >= b.size() ? a.size() - b.size() + 1 : 1;
  std::vector<Felt> q(qlen);
  if (a.empty() || b.empty()) return q;
  const size_t da = degree(a);
  const size_t db = degree(b);
  if (da < db) return q;
  // Both operands are made monic, divided highest first, and the quotient
  // scaled back by la / lb.
  const Felt la_inverse = poly::finv(a[da]);
  const Felt lb_inverse = poly::finv(b[db]);
  const Felt c = poly::fmul(a[da], lb_inverse);
  std::vector<Felt> rem = reversed_scaled(a, la_inverse);
  const std::vector<Felt> divisor = reversed_scaled(b, lb_inverse);
  // The inverse of b's last stored coefficient: 1 unless b ends in a zero,
  // and then zero, which leaves the quotient zero.
  const Felt pivot_inverse = poly::finv(divisor[0]);
  if (pivot_inverse == Felt::one() && std::min(qlen, b.size()) >= NEWTON_MIN) {
    // Long division of the reversed operands by a divisor that starts with 1
    // is their quotient as power series.
    series::quotient<Felt>(rem, divisor, q);
  } else {
    for (size_t i = 0; i < qlen; ++i) {
      const Felt t = poly::fmul(rem[i], pivot_inverse);
      q[i] = t;
      const size_t span = std::min(divisor.size(), a.size() - i);
      for (size_t j = 0; j < span; ++j) {
        rem[i + j] = poly::fsub(rem[i + j], poly::fmul(t, divisor[j]));
      }
    }
  }
  std::ranges::reverse(q);
  for (Felt& coefficient : q) coefficient = poly::fmul(coefficient, c);
  return q;
}

Felt fpeval(std::span<const Felt> coefficients, const Felt& x) {
  if (coefficients.empty()) {
    fatal("coefficients.len() must be greater than or equal to 1, got " +
                 std::to_string(coefficients.size()));
  }
  Felt acc = coefficients.back();
  for (size_t i = coefficients.size() - 1; i-- > 0;) {
    acc = poly::fadd(poly::fmul(acc, x), coefficients[i]);
  }
  return acc;
}

}  // namespace prover_jets::form::math::fpoly
