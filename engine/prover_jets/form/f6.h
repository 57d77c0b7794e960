#pragma once
// The sextic extension F6 = F_p[u]/(u^6 - 7) of the base field: the coordinate
// field of the Cheetah curve.
//
// An element is six raw words c0 + c1·u + ... + c5·u^5. Sums, differences and
// negations assume canonical coefficients (below p); products, squares,
// scalings and inverses are canonical for any words. The zero test and
// equality compare words, so a coefficient equal to p is neither 0 nor equal
// to 0. The bodies live here because the scalar multiplication runs them
// hundreds of times per call and must inline them.

#include <array>
#include <cstdint>
#include <optional>

#include "prover_jets/form/poly.h"

namespace prover_jets::form::f6 {

using poly::Belt;

struct F6 {
  std::array<uint64_t, 6> c{};

  static constexpr F6 zero() { return {}; }
  static constexpr F6 one() { return {{1, 0, 0, 0, 0, 0}}; }

  friend constexpr bool operator==(const F6&, const F6&) = default;
};

constexpr bool f6_is_zero(const F6& a) { return a == F6::zero(); }

constexpr F6 f6_add(const F6& a, const F6& b) {
  F6 r;
  for (int i = 0; i < 6; ++i) r.c[i] = poly::badd(Belt(a.c[i]), Belt(b.c[i])).value;
  return r;
}

constexpr F6 f6_sub(const F6& a, const F6& b) {
  F6 r;
  for (int i = 0; i < 6; ++i) r.c[i] = poly::bsub(Belt(a.c[i]), Belt(b.c[i])).value;
  return r;
}

constexpr F6 f6_neg(const F6& a) {
  F6 r;
  for (int i = 0; i < 6; ++i) r.c[i] = poly::bneg(Belt(a.c[i])).value;
  return r;
}

// s·a, each full product reduced: canonical for any words.
constexpr F6 f6_scal(Belt s, const F6& a) {
  F6 r;
  for (int i = 0; i < 6; ++i) r.c[i] = poly::bmul(s, Belt(a.c[i])).value;
  return r;
}

namespace detail {

// A sum of up to 2^64 products of two words: 128 bits and a carry word.
struct WideSum {
  unsigned __int128 low = 0;
  uint64_t carries = 0;

  constexpr void add(unsigned __int128 product) {
    low += product;
    carries += low < product;
  }
  // 2^128 ≡ -2^32 (mod p), and carries·2^32 stays below p.
  constexpr Belt reduce() const {
    return poly::bsub(poly::reduce128(low), Belt(carries << 32));
  }
};

}  // namespace detail

// The eleven convolution sums are kept wide and reduced once each; u^6 = 7
// folds the top five down. Canonical for any words.
constexpr F6 f6_mul(const F6& a, const F6& b) {
  std::array<detail::WideSum, 11> sums{};
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) sums[i + j].add(static_cast<unsigned __int128>(a.c[i]) * b.c[j]);
  }
  F6 r;
  for (int k = 0; k < 5; ++k) {
    r.c[k] = poly::badd(sums[k].reduce(), poly::bmul(Belt(7), sums[k + 6].reduce())).value;
  }
  r.c[5] = sums[5].reduce().value;
  return r;
}

constexpr F6 f6_square(const F6& a) { return f6_mul(a, a); }

namespace detail {

// ω = 7^((p-1)/6), a primitive sixth root of unity: u^(p^k) = ω^k·u, so the
// k-th Frobenius power of an element scales coefficient i by ω^(i·k mod 6).
inline constexpr Belt OMEGA = poly::bpow(Belt(7), (poly::P - 1) / 6);

inline constexpr std::array<std::array<Belt, 6>, 6> FROBENIUS = [] {
  std::array<std::array<Belt, 6>, 6> table{};
  for (uint64_t k = 0; k < 6; ++k) {
    for (uint64_t i = 0; i < 6; ++i) table[k][i] = poly::bpow(OMEGA, (i * k) % 6);
  }
  return table;
}();

constexpr F6 frobenius(const F6& a, int k) {
  F6 r;
  for (int i = 0; i < 6; ++i) r.c[i] = poly::bmul(FROBENIUS[k][i], Belt(a.c[i])).value;
  return r;
}

}  // namespace detail

// The inverse of a nonzero element through its norm: b = a^p·a^(p^2)···a^(p^5)
// makes a·b the norm N, a base-field value, so a^-1 = b / N. The five
// conjugates cost three products: t = σ(a)·σ²(a), then b = t·σ³(a)·σ³(t).
// None for zero.
constexpr std::optional<F6> f6_inv(const F6& a) {
  using poly::badd, poly::bmul;
  if (f6_is_zero(a)) return std::nullopt;
  const F6 t = f6_mul(detail::frobenius(a, 1), detail::frobenius(a, 2));
  const F6 b = f6_mul(f6_mul(t, detail::frobenius(a, 3)), detail::frobenius(t, 3));
  Belt fold(0);
  for (int i = 1; i < 6; ++i) fold = badd(fold, bmul(Belt(a.c[i]), Belt(b.c[6 - i])));
  const Belt norm = badd(bmul(Belt(a.c[0]), Belt(b.c[0])), bmul(Belt(7), fold));
  return f6_scal(poly::binv(norm), b);
}

}  // namespace prover_jets::form::f6
