/*
 * Implements products and the series quotient for Belt and Felt, through the explicit
 * instantiations at the end. product chooses schoolbook or bp_transform::multiply. low_product
 * trims the factors, forms the full product in scratch and copies out its low part. quotient
 * builds 1/b by Newton doubling, then multiplies. Every temporary is a scratch::Buffer, and nested
 * scopes give them back in reverse order, as the arena requires.
 */
#include "prover_jets/form/math/series.h"

#include <algorithm>

#include "prover_jets/form/math/bp_transform.h"
#include "prover_jets/form/math/field.h"
#include "prover_jets/form/math/scratch.h"

namespace prover_jets::form::math::series {

using poly::Belt;
using poly::Felt;
using namespace field;

namespace {

// Transforms reach 2^32 coefficients.
constexpr size_t TRANSFORM_MAX = size_t{1} << 32;

}  // namespace

template <class T>
void product(std::span<const T> x, std::span<const T> y, std::span<T> out) {
  // Both factors must reach TRANSFORM_PRODUCT_MIN: 64 by 1000 goes through transforms, 63 by a
  // million stays schoolbook.
  if (std::min(x.size(), y.size()) >= TRANSFORM_PRODUCT_MIN && out.size() <= TRANSFORM_MAX) {
    bp_transform::multiply(x, y, out);
    return;
  }
  // Schoolbook accumulates, so out is zeroed first; row i adds x[i]·y into out[i, i + len y), and
  // zero x[i] are skipped.
  std::ranges::fill(out, T{});
  for (size_t i = 0; i < x.size(); ++i) {
    const T xi = x[i];
    if (is_zero(xi)) continue;
    T* row = out.data() + i;
    for (size_t j = 0; j < y.size(); ++j) row[j] = add(row[j], mul(xi, y[j]));
  }
}

template <class T>
void low_product(std::span<const T> x, std::span<const T> y, std::span<T> out) {
  // Also keeps x.size() + y.size() - 1 from being formed with an empty factor.
  if (x.empty() || y.empty() || out.empty()) {
    std::ranges::fill(out, T{});
    return;
  }
  // Coefficients from out.size() on take no part in the low ones.
  x = x.first(std::min(x.size(), out.size()));
  y = y.first(std::min(y.size(), out.size()));
  // Example: x of 5, y of 3, out of 4; x is trimmed to 4, the full product has 6 coefficients and
  // 4 are kept.
  const scratch::Buffer<T> full(x.size() + y.size() - 1);
  product(x, y, full.span());
  const size_t kept = std::min(out.size(), full.span().size());
  std::copy_n(full.span().begin(), kept, out.begin());
  // Pads when the full product is shorter, e.g. two factors of 2 into out of 5 leave the last 2
  // zero.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end(), T{});
}

namespace {

// g = 1/f mod z^g.size() by Newton's iteration: from g correct to `done`
// coefficients, f·g = 1 + z^done·e, and g - z^done·(g·e) is correct to
// twice as many.
template <class T>
void series_inverse(std::span<const T> f, std::span<T> g) {
  // Needs g nonempty; quotient returns earlier on an empty out.
  g[0] = inverse(f[0]);
  for (size_t done = 1; done < g.size();) {
    // For g of size 5, done goes 1, 2, 4, 5.
    const size_t next = std::min(2 * done, g.size());
    const scratch::Buffer<T> fg(next);
    // f·g below done is 1, 0, …, so only fg from done on, the e of the comment above, is used.
    low_product(f.first(std::min(f.size(), next)), std::span<const T>(g.first(done)), fg.span());
    const scratch::Buffer<T> correction(next - done);
    low_product(std::span<const T>(g.first(done)), std::span<const T>(fg.span().subspan(done)),
                correction.span());
    // Coefficients below done are kept; only done to next are written.
    for (size_t i = done; i < next; ++i) g[i] = neg(correction.span()[i - done]);
    done = next;
  }
}

}  // namespace

template <class T>
void quotient(std::span<const T> a, std::span<const T> b, std::span<T> out) {
  if (out.empty()) return;
  // Only out.size() coefficients of 1/b reach the low product, so more are not computed.
  const scratch::Buffer<T> b_inverse(out.size());
  series_inverse(b, b_inverse.span());
  low_product(a, std::span<const T>(b_inverse.span()), out);
}


template void product(std::span<const Belt>, std::span<const Belt>, std::span<Belt>);
template void product(std::span<const Felt>, std::span<const Felt>, std::span<Felt>);
template void low_product(std::span<const Belt>, std::span<const Belt>, std::span<Belt>);
template void low_product(std::span<const Felt>, std::span<const Felt>, std::span<Felt>);
template void quotient(std::span<const Belt>, std::span<const Belt>, std::span<Belt>);
template void quotient(std::span<const Felt>, std::span<const Felt>, std::span<Felt>);

}  // namespace prover_jets::form::math::series
