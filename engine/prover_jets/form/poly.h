#pragma once
// The prover's fields: the base field of p = 2^64 - 2^32 + 1 (`Belt`) and its
// cubic extension F_p[x]/(x^3 - x + 1) (`Felt`), with the operations the
// prover library's arms compute (badd, fmul, ...).
//
// The operations take any 64-bit words and never check them against p: the
// formulas below define the result for every input, exactly as the library's
// arms do. With canonical operands (below p) every result is canonical; the
// products, powers and inverses are canonical for any operands. Nothing here
// fails, allocates or keeps state. The bodies live here because every
// polynomial, transform and table loop inlines them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <type_traits>

namespace prover_jets::form::poly {

inline constexpr uint64_t P = 0xffff'ffff'0000'0001ULL;
// 2^64 mod p: adding it is subtracting p modulo 2^64.
inline constexpr uint64_t EPSILON = 0xffff'ffffULL;

// Why Belt::ordered_root has no root for a length.
enum class OrderedRootError : uint8_t { OutOfBounds, NotPowerOfTwo };

// One base-field element as a raw machine word.
struct Belt {
  uint64_t value = 0;

  constexpr Belt() = default;
  constexpr explicit Belt(uint64_t word) : value(word) {}

  // The primitive root of unity of order n (a power of two up to 2^32) that
  // the transforms use: 7^((p-1)/n). Logs why at debug level when there is none.
  static std::expected<Belt, OrderedRootError> ordered_root(uint64_t n);

  friend constexpr bool operator==(Belt, Belt) = default;
};

// c0 + c1·x + c2·x², coefficients low first.
struct Felt {
  std::array<Belt, 3> c{};

  constexpr Felt() = default;
  constexpr Felt(Belt c0, Belt c1, Belt c2) : c{c0, c1, c2} {}
  constexpr Felt(uint64_t c0, uint64_t c1, uint64_t c2) : c{Belt(c0), Belt(c1), Belt(c2)} {}

  constexpr Belt& operator[](size_t i) { return c[i]; }
  constexpr Belt operator[](size_t i) const { return c[i]; }

  static constexpr Felt zero() { return {}; }
  static constexpr Felt one() { return {1, 0, 0}; }

  friend constexpr bool operator==(const Felt&, const Felt&) = default;
};

// Field data nouns are read and written in place as these types, word for word.
static_assert(sizeof(Belt) == 8 && alignof(Belt) == 8 && std::is_standard_layout_v<Belt>);
static_assert(sizeof(Felt) == 24 && alignof(Felt) == 8 && std::is_standard_layout_v<Felt>);

// Coefficient vectors, lowest degree first, read in place from a polynomial
// noun's data atom or written in place into a new one.
using BPolySlice = std::span<const Belt>;
using BPolySliceMut = std::span<Belt>;
using FPolySlice = std::span<const Felt>;
using FPolySliceMut = std::span<Felt>;

constexpr Belt badd(Belt a, Belt b) {
  const uint64_t d = P - b.value;
  uint64_t r = a.value - d;
  if (a.value < d) r += P;
  return Belt(r);
}

constexpr Belt bsub(Belt a, Belt b) {
  const uint64_t r = a.value >= b.value ? a.value : a.value + P;
  return Belt(r - b.value);
}

constexpr Belt bneg(Belt a) { return Belt(a.value == 0 ? 0 : P - a.value); }

// Any word reduced below p: 2^64 < 2p, so one subtraction does it.
constexpr Belt reduce64(Belt x) { return Belt(x.value >= P ? x.value - P : x.value); }

// Any 128-bit value to a word congruent to it, with 2^64 ≡ 2^32 - 1 and
// 2^96 ≡ -1; the word may still be p or more. A borrow leaves
// lo - hh + 2^64 - (2^32 - 1), at least 2^64 - 2^33; a carry leaves less than
// (2^32 - 1)^2: neither correction can wrap again.
constexpr uint64_t fold128(unsigned __int128 value) {
  const auto lo = static_cast<uint64_t>(value);
  const auto hi = static_cast<uint64_t>(value >> 64);
  const uint64_t hh = hi >> 32;
  const uint64_t hl = hi & EPSILON;
  // The corrections are masks, not branches: on field data they go either
  // way at random, and a mispredicted branch costs more than the product.
  uint64_t t0;
  const bool borrow = __builtin_sub_overflow(lo, hh, &t0);
  t0 -= EPSILON & -static_cast<uint64_t>(borrow);
  uint64_t t1;
  const bool carry = __builtin_add_overflow(t0, hl * EPSILON, &t1);
  return t1 + (EPSILON & -static_cast<uint64_t>(carry));
}

// Any 128-bit value reduced below p: the fold leaves a word, and 2^64 < 2p.
constexpr Belt reduce128(unsigned __int128 value) {
  const uint64_t folded = fold128(value);
  return Belt(folded - (P & -static_cast<uint64_t>(folded >= P)));
}

// Canonical for any a and b.
constexpr Belt bmul(Belt a, Belt b) {
  return reduce128(static_cast<unsigned __int128>(a.value) * b.value);
}

// x^n by square-and-multiply, least significant bit first; x^0 = one even
// for x = 0. The last product makes x^1 canonical even for raw words >= p.
template <class T, class Mul>
constexpr T square_and_multiply(T x, uint64_t n, T one, Mul mul) {
  if (n == 0) return one;
  T acc = one;
  T base = x;
  while (n > 1) {
    if (n & 1) acc = mul(acc, base);
    base = mul(base, base);
    n >>= 1;
  }
  return mul(base, acc);
}

constexpr Belt bpow(Belt x, uint64_t n) { return square_and_multiply(x, n, Belt(1), bmul); }

// x^(p-2): the inverse for nonzero x, and 0 for 0.
constexpr Belt binv(Belt x) { return bpow(x, P - 2); }

constexpr Felt fadd(const Felt& a, const Felt& b) {
  return {badd(a[0], b[0]), badd(a[1], b[1]), badd(a[2], b[2])};
}

constexpr Felt fsub(const Felt& a, const Felt& b) {
  return {bsub(a[0], b[0]), bsub(a[1], b[1]), bsub(a[2], b[2])};
}

constexpr Felt fneg(const Felt& a) { return {bneg(a[0]), bneg(a[1]), bneg(a[2])}; }

// Karatsuba with six products, reduced with x^3 = x - 1 and x^4 = x^2 - x.
constexpr Felt fmul(const Felt& a, const Felt& b) {
  const Belt m0 = bmul(a[0], b[0]);
  const Belt m1 = bmul(a[1], b[1]);
  const Belt m2 = bmul(a[2], b[2]);
  const Belt d01 = bsub(bsub(bmul(badd(a[0], a[1]), badd(b[0], b[1])), m0), m1);
  const Belt d12 = bsub(bsub(bmul(badd(a[1], a[2]), badd(b[1], b[2])), m1), m2);
  const Belt d02 = badd(bsub(bsub(bmul(badd(a[0], a[2]), badd(b[0], b[2])), m0), m2), m1);
  return {bsub(m0, d12), bsub(badd(d01, d12), m2), badd(d02, m2)};
}

constexpr Felt fpow(const Felt& x, uint64_t n) {
  return square_and_multiply(x, n, Felt::one(), fmul);
}

// The inverse; zero for zero. Coefficients at or above p are reduced first.
Felt finv(const Felt& a);

// a / b; zero when b is zero.
inline Felt fdiv(const Felt& a, const Felt& b) { return fmul(a, finv(b)); }

}  // namespace prover_jets::form::poly
