#include "prover_jets/form/math/ntt_avx2.h"

#include <immintrin.h>

#include <cstdint>

#include "prover_jets/form/poly.h"

// Everything below is compiled for AVX2 and reached only through `run`, which
// its caller takes only where `supported()`. The headers above are included
// first, so their inline functions keep the baseline instruction set.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "prover_jets/form/math/ntt_network.h"

namespace prover_jets::form::math::ntt_avx2 {
namespace {

using poly::Belt;
using V = __m256i;

V splat(uint64_t word) { return _mm256_set1_epi64x(static_cast<int64_t>(word)); }

// AVX2 compares signed words only, so unsigned comparisons are made on words
// offset by 2^63 ("flipped"): a < b exactly when flip(a) < flip(b) signed.
constexpr uint64_t SIGN = uint64_t{1} << 63;
V flip(V a) { return _mm256_xor_si256(a, splat(SIGN)); }
// All ones where a < b, of two flipped words.
V below_flipped(V a_flipped, V b_flipped) { return _mm256_cmpgt_epi64(b_flipped, a_flipped); }

// badd(u, t) for canonical t: d = p - t; r = u - d, plus p when that
// borrowed. flip(d) is flip(p) - t.
V add(V u, V u_flipped, V t) {
  const V p = splat(poly::P);
  const V d = _mm256_sub_epi64(p, t);
  const V d_flipped = _mm256_sub_epi64(splat(poly::P ^ SIGN), t);
  return _mm256_add_epi64(_mm256_sub_epi64(u, d),
                          _mm256_and_si256(p, below_flipped(u_flipped, d_flipped)));
}

// bsub(u, t): u - t, plus p when that borrowed.
V sub(V u, V u_flipped, V t) {
  const V p = splat(poly::P);
  return _mm256_add_epi64(_mm256_sub_epi64(u, t),
                          _mm256_and_si256(p, below_flipped(u_flipped, flip(t))));
}

// bmul: the 128-bit product from four 32 x 32-bit products, then the
// reduction of reduce128 step for step.
V mul(V a, V b) {
  const V low32 = splat(poly::EPSILON);
  const V a_hi = _mm256_srli_epi64(a, 32);
  const V b_hi = _mm256_srli_epi64(b, 32);
  const V ll = _mm256_mul_epu32(a, b);
  const V lh = _mm256_mul_epu32(a, b_hi);
  const V hl = _mm256_mul_epu32(a_hi, b);
  const V hh = _mm256_mul_epu32(a_hi, b_hi);
  // Neither sum can carry out of 64 bits.
  const V t = _mm256_add_epi64(hl, _mm256_srli_epi64(ll, 32));
  const V u = _mm256_add_epi64(lh, _mm256_and_si256(t, low32));
  const V lo = _mm256_or_si256(_mm256_slli_epi64(u, 32), _mm256_and_si256(ll, low32));
  const V hi = _mm256_add_epi64(_mm256_add_epi64(hh, _mm256_srli_epi64(t, 32)),
                                _mm256_srli_epi64(u, 32));
  const V hi_hi = _mm256_srli_epi64(hi, 32);
  const V hi_lo = _mm256_and_si256(hi, low32);
  // t0 = lo - hi_hi, less 2^32 - 1 when that borrowed; hi_hi < 2^32, so its
  // flipped form is an or.
  const V lo_flipped = flip(lo);
  const V borrow = below_flipped(lo_flipped, _mm256_or_si256(hi_hi, splat(SIGN)));
  const V t0 = _mm256_sub_epi64(_mm256_sub_epi64(lo, hi_hi), _mm256_and_si256(low32, borrow));
  // t1 = t0 + hi_lo·(2^32 - 1), plus 2^32 - 1 when that carried.
  const V scaled = _mm256_sub_epi64(_mm256_slli_epi64(hi_lo, 32), hi_lo);
  const V sum = _mm256_add_epi64(t0, scaled);
  const V carry = below_flipped(flip(sum), flip(scaled));
  const V t1 = _mm256_add_epi64(sum, _mm256_and_si256(low32, carry));
  // Less p when at least p: t1 < p exactly when flip(t1) < flip(p).
  const V p = splat(poly::P);
  const V small = below_flipped(flip(t1), splat(poly::P ^ SIGN));
  return _mm256_sub_epi64(t1, _mm256_andnot_si256(small, p));
}

V load(const Belt* words) { return _mm256_loadu_si256(reinterpret_cast<const V*>(words)); }
void store(Belt* words, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(words), v); }

struct Avx2Lanes {
  static void butterflies(Belt* low, Belt* high, const Belt* tw, uint64_t count) {
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4) {
      const V t = mul(load(tw + i), load(high + i));
      const V u = load(low + i);
      const V u_flipped = flip(u);
      store(low + i, add(u, u_flipped, t));
      store(high + i, sub(u, u_flipped, t));
    }
    for (; i < count; ++i) {
      const Belt t = poly::bmul(tw[i], high[i]);
      const Belt u = low[i];
      low[i] = poly::badd(u, t);
      high[i] = poly::bsub(u, t);
    }
  }
};

void run_stages(Belt* a, uint64_t n, uint64_t k, const Belt* tw) {
  ntt_network::Network<Avx2Lanes>::run(a, n, k, tw);
}

}  // namespace
}  // namespace prover_jets::form::math::ntt_avx2

#pragma GCC pop_options

namespace prover_jets::form::math::ntt_avx2 {

bool supported() { return __builtin_cpu_supports("avx2"); }

void run(poly::Belt* a, uint64_t n, uint64_t k, const poly::Belt* tw) { run_stages(a, n, k, tw); }

}  // namespace prover_jets::form::math::ntt_avx2
