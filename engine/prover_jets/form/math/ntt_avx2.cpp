#include "prover_jets/form/math/ntt_avx2.h"

#include <immintrin.h>

#include <cstdint>

#include "prover_jets/form/poly.h"

// Everything below is compiled for AVX2 and reached only through `run`, which
// its caller takes only where the processor has AVX2. The headers above are
// included first, so their inline functions keep the baseline instruction set.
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
// The offset is an addition mod 2^64, so a sum or difference computed on a
// flipped word comes out flipped.
constexpr uint64_t SIGN = uint64_t{1} << 63;
V flip(V a) { return _mm256_xor_si256(a, splat(SIGN)); }
// All ones where a < b, of two flipped words.
V below_flipped(V a_flipped, V b_flipped) { return _mm256_cmpgt_epi64(b_flipped, a_flipped); }
// 2^32 - 1 where a mask is all ones: the correction of a wrap past 2^64.
V epsilon_where(V mask) { return _mm256_and_si256(mask, splat(poly::EPSILON)); }

// A canonical word beside its flipped form: the sum and difference with it
// each take one.
struct Word {
  V value;
  V flipped;
};

// reduce64: less p when at least p, which mod 2^64 is plus 2^32 - 1.
Word canonical_flipped(V x_flipped) {
  const V big = below_flipped(splat((poly::P - 1) ^ SIGN), x_flipped);
  const V flipped = _mm256_add_epi64(x_flipped, epsilon_where(big));
  return {flip(flipped), flipped};
}

Word canonical(V x) { return canonical_flipped(flip(x)); }

// bmul: the 128-bit product from four 32 x 32-bit products, then reduce128,
// its corrections taken by flipped comparisons.
Word mul(V a, V b) {
  const V low32 = splat(poly::EPSILON);
  // The products read the low half of each word: the high halves moved down.
  const V a_hi = _mm256_shuffle_epi32(a, 0xf5);
  const V b_hi = _mm256_shuffle_epi32(b, 0xf5);
  const V ll = _mm256_mul_epu32(a, b);
  const V lh = _mm256_mul_epu32(a, b_hi);
  const V hl = _mm256_mul_epu32(a_hi, b);
  const V hh = _mm256_mul_epu32(a_hi, b_hi);
  // Neither sum can carry out of 64 bits.
  const V t = _mm256_add_epi64(hl, _mm256_srli_epi64(ll, 32));
  const V u = _mm256_add_epi64(lh, _mm256_and_si256(t, low32));
  // lo keeps ll's low half and takes u's low half as its high one.
  const V lo = _mm256_blend_epi32(ll, _mm256_slli_epi64(u, 32), 0xaa);
  const V hi = _mm256_add_epi64(_mm256_add_epi64(hh, _mm256_srli_epi64(t, 32)),
                                _mm256_srli_epi64(u, 32));
  // t0 = lo - hi_hi, less 2^32 - 1 when that borrowed: it borrowed exactly
  // when the difference exceeds lo.
  const V lo_flipped = flip(lo);
  const V diff = _mm256_sub_epi64(lo_flipped, _mm256_srli_epi64(hi, 32));
  const V t0 = _mm256_sub_epi64(diff, epsilon_where(below_flipped(lo_flipped, diff)));
  // t1 = t0 + hi_lo·(2^32 - 1), plus 2^32 - 1 when that carried: it carried
  // exactly when the sum is below t0.
  const V sum = _mm256_add_epi64(t0, _mm256_mul_epu32(hi, low32));
  const V t1 = _mm256_add_epi64(sum, epsilon_where(below_flipped(sum, t0)));
  return canonical_flipped(t1);
}

// badd(u, t): d = p - t; r = u - d, plus p when that borrowed, which it did
// exactly when r exceeds u (d > 0).
V add(V u, V u_flipped, const Word& t) {
  const V d = _mm256_sub_epi64(splat(poly::P), t.value);
  const V r_flipped = _mm256_sub_epi64(u_flipped, d);
  const V r = _mm256_sub_epi64(u, d);
  return _mm256_add_epi64(r, _mm256_and_si256(splat(poly::P), below_flipped(u_flipped, r_flipped)));
}

// bsub(u, t): u - t, plus p when that borrowed.
V sub(V u, V u_flipped, const Word& t) {
  return _mm256_add_epi64(_mm256_sub_epi64(u, t.value),
                          _mm256_and_si256(splat(poly::P), below_flipped(u_flipped, t.flipped)));
}

// badd(u, t) and bsub(u, t).
void sum_and_difference(V u, const Word& t, V& sum, V& difference) {
  const V u_flipped = flip(u);
  sum = add(u, u_flipped, t);
  difference = sub(u, u_flipped, t);
}

void butterfly(V& low, V& high, V tw) { sum_and_difference(low, mul(tw, high), low, high); }

V load(const Belt* words) { return _mm256_loadu_si256(reinterpret_cast<const V*>(words)); }
void store(Belt* words, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(words), v); }

// Rows r[0..3] of four words become columns: r[i][j] moves to r[j][i].
void transpose(V r[4]) {
  const V a0 = _mm256_unpacklo_epi64(r[0], r[1]);
  const V a1 = _mm256_unpackhi_epi64(r[0], r[1]);
  const V a2 = _mm256_unpacklo_epi64(r[2], r[3]);
  const V a3 = _mm256_unpackhi_epi64(r[2], r[3]);
  r[0] = _mm256_permute2x128_si256(a0, a2, 0x20);
  r[1] = _mm256_permute2x128_si256(a1, a3, 0x20);
  r[2] = _mm256_permute2x128_si256(a0, a2, 0x31);
  r[3] = _mm256_permute2x128_si256(a1, a3, 0x31);
}

// The first four stages on 16 words held as four rows: stages 0 and 1 on
// the rows turned into columns (word j of each quad in one vector), as the
// scalar quad takes them (twiddles 1, 1 and w4, a product by 1 being the
// reduction below p), then stages 2 and 3 on the rows as they are.
void first_four_stages(V r[4], V w4, V tw4, V tw8, V tw12) {
  transpose(r);
  V s[4];
  sum_and_difference(r[0], canonical(r[1]), s[0], s[1]);
  sum_and_difference(r[2], canonical(r[3]), s[2], s[3]);
  sum_and_difference(s[0], canonical(s[2]), r[0], r[2]);
  sum_and_difference(s[1], mul(w4, s[3]), r[1], r[3]);
  transpose(r);
  butterfly(r[0], r[1], tw4);
  butterfly(r[2], r[3], tw4);
  butterfly(r[0], r[2], tw8);
  butterfly(r[1], r[3], tw12);
}

// Each entry point has every helper above inlined into it: called out of
// line, a butterfly passes its vectors through memory.
struct Avx2Lanes {
  // Four vectors to a row: wider rows than the scalar lanes' measure faster.
  static constexpr uint64_t COLUMNS = 16;
  // The first four stages in registers, sixteen words at a time.
  static constexpr uint64_t FIRST_STAGES_END = 16;

  [[gnu::flatten]] static void butterflies(Belt* low, Belt* high, const Belt* tw, uint64_t count) {
    for (uint64_t i = 0; i < count; i += 4) {
      V u = load(low + i);
      V v = load(high + i);
      butterfly(u, v, load(tw + i));
      store(low + i, u);
      store(high + i, v);
    }
  }

  [[gnu::flatten]] static void first_stages(Belt* a, uint64_t block, const Belt* tw) {
    // A block of 2, 4 or 8 words: every stage here, the last of 8 words a
    // vector wide.
    if (block < FIRST_STAGES_END) {
      ntt_network::first_two_stages(a, block, tw);
      if (block == 8) butterflies(a, a + 4, tw + 4, 4);
      return;
    }
    const V w4 = splat(tw[3].value);
    const V tw4 = load(tw + 4);
    const V tw8 = load(tw + 8);
    const V tw12 = load(tw + 12);
    for (uint64_t i = 0; i < block; i += 16) {
      V r[4];
      for (size_t j = 0; j < 4; ++j) r[j] = load(a + i + 4 * j);
      first_four_stages(r, w4, tw4, tw8, tw12);
      for (size_t j = 0; j < 4; ++j) store(a + i + 4 * j, r[j]);
    }
  }
};

void run_stages(Belt* a, uint64_t n, uint64_t k, const Belt* tw) {
  ntt_network::Network<Avx2Lanes>::run(a, n, k, tw);
}

// Eight vectors of chains: each product waits on the one a chain before it,
// so fewer would leave the multipliers idle.
[[gnu::flatten]] void extend_power_chains(Belt* powers, uint64_t count, Belt step) {
  const V factor = splat(step.value);
  for (uint64_t j = POWER_CHAINS; j < count; j += 4) {
    store(powers + j, mul(load(powers + j - POWER_CHAINS), factor).value);
  }
}

}  // namespace
}  // namespace prover_jets::form::math::ntt_avx2

#pragma GCC pop_options

namespace prover_jets::form::math::ntt_avx2 {

void run(poly::Belt* a, uint64_t n, uint64_t k, const poly::Belt* tw) { run_stages(a, n, k, tw); }

void extend_powers(poly::Belt* powers, uint64_t count, poly::Belt step) {
  extend_power_chains(powers, count, step);
}

}  // namespace prover_jets::form::math::ntt_avx2
