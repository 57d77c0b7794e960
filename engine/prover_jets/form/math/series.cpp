#include "prover_jets/form/math/series.h"

#include <algorithm>

#include "prover_jets/form/math/bp_transform.h"
#include "prover_jets/form/math/scratch.h"

namespace prover_jets::form::math::series {

using poly::Belt;
using poly::Felt;

namespace {

Belt mul(Belt a, Belt b) { return poly::bmul(a, b); }
Felt mul(const Felt& a, const Felt& b) { return poly::fmul(a, b); }
Belt add(Belt a, Belt b) { return poly::badd(a, b); }
Felt add(const Felt& a, const Felt& b) { return poly::fadd(a, b); }
Belt neg(Belt a) { return poly::bneg(a); }
Felt neg(const Felt& a) { return poly::fneg(a); }
Belt inverse(Belt a) { return poly::binv(a); }
Felt inverse(const Felt& a) { return poly::finv(a); }

bool is_zero(Belt a) { return a.value == 0; }
bool is_zero(const Felt& a) { return a == Felt::zero(); }

// Transforms reach 2^32 coefficients.
constexpr size_t TRANSFORM_MAX = size_t{1} << 32;

template <class T>
void any_product(std::span<const T> x, std::span<const T> y, std::span<T> out) {
  if (std::min(x.size(), y.size()) >= TRANSFORM_PRODUCT_MIN && out.size() <= TRANSFORM_MAX) {
    bp_transform::multiply(x, y, out);
    return;
  }
  std::ranges::fill(out, T{});
  for (size_t i = 0; i < x.size(); ++i) {
    const T xi = x[i];
    if (is_zero(xi)) continue;
    T* row = out.data() + i;
    for (size_t j = 0; j < y.size(); ++j) row[j] = add(row[j], mul(xi, y[j]));
  }
}

template <class T>
void any_low_product(std::span<const T> x, std::span<const T> y, std::span<T> out) {
  if (x.empty() || y.empty() || out.empty()) {
    std::ranges::fill(out, T{});
    return;
  }
  // Coefficients from out.size() on take no part in the low ones.
  x = x.first(std::min(x.size(), out.size()));
  y = y.first(std::min(y.size(), out.size()));
  const scratch::Buffer<T> full(x.size() + y.size() - 1);
  any_product(x, y, full.span());
  const size_t kept = std::min(out.size(), full.span().size());
  std::copy_n(full.span().begin(), kept, out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end(), T{});
}

// g = 1/f mod z^g.size() by Newton's iteration: from g correct to `done`
// coefficients, f·g = 1 + z^done·e, and g - z^done·(g·e) is correct to
// twice as many.
template <class T>
void series_inverse(std::span<const T> f, std::span<T> g) {
  g[0] = inverse(f[0]);
  for (size_t done = 1; done < g.size();) {
    const size_t next = std::min(2 * done, g.size());
    const scratch::Buffer<T> fg(next);
    any_low_product(f.first(std::min(f.size(), next)), std::span<const T>(g.first(done)),
                    fg.span());
    const scratch::Buffer<T> correction(next - done);
    any_low_product(std::span<const T>(g.first(done)), std::span<const T>(fg.span().subspan(done)),
                    correction.span());
    for (size_t i = done; i < next; ++i) g[i] = neg(correction.span()[i - done]);
    done = next;
  }
}

template <class T>
void series_quotient(std::span<const T> a, std::span<const T> b, std::span<T> out) {
  if (out.empty()) return;
  const scratch::Buffer<T> b_inverse(out.size());
  series_inverse(b, b_inverse.span());
  any_low_product(a, std::span<const T>(b_inverse.span()), out);
}

}  // namespace

void product(std::span<const Belt> x, std::span<const Belt> y, std::span<Belt> out) {
  any_product(x, y, out);
}
void product(std::span<const Felt> x, std::span<const Felt> y, std::span<Felt> out) {
  any_product(x, y, out);
}
void low_product(std::span<const Belt> x, std::span<const Belt> y, std::span<Belt> out) {
  any_low_product(x, y, out);
}
void low_product(std::span<const Felt> x, std::span<const Felt> y, std::span<Felt> out) {
  any_low_product(x, y, out);
}
void quotient(std::span<const Belt> a, std::span<const Belt> b, std::span<Belt> out) {
  series_quotient(a, b, out);
}
void quotient(std::span<const Felt> a, std::span<const Felt> b, std::span<Felt> out) {
  series_quotient(a, b, out);
}

}  // namespace prover_jets::form::math::series
