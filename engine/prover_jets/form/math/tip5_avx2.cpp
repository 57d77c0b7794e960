#include "prover_jets/form/math/tip5_avx2.h"

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "prover_jets/form/math/tip5.h"
#include "prover_jets/form/poly.h"

// Everything below is compiled for AVX2 and reached only through `permute`,
// which its caller takes only where the processor has AVX2. The headers above
// are included first, so their inline functions keep the baseline instruction
// set.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "prover_jets/form/math/tip5_rounds.h"

namespace prover_jets::form::math::tip5_avx2 {
namespace {

using V = __m256i;

V splat(uint64_t word) { return _mm256_set1_epi64x(static_cast<int64_t>(word)); }

// AVX2 compares signed words only: a < b unsigned exactly when a < b with
// both offset by 2^63.
V below(V a, V b) {
  const V sign = splat(uint64_t{1} << 63);
  return _mm256_cmpgt_epi64(_mm256_xor_si256(b, sign), _mm256_xor_si256(a, sign));
}

// The 128-bit products a·b lane by lane, as high and low words, from the
// products of 32-bit halves: low·low, the two cross products (one product
// twice for a square) and high·high. `middle` and `middle2` stay below 2^64
// since (2^32 - 1)^2 + 2^32 - 1 < 2^64.
struct Wide {
  V high;
  V low;
};
Wide wide_product(V low_low, V cross1, V cross2, V high_high) {
  const V mask = splat(poly::EPSILON);
  const V middle = _mm256_add_epi64(cross1, _mm256_srli_epi64(low_low, 32));
  const V middle2 = _mm256_add_epi64(cross2, _mm256_and_si256(middle, mask));
  const V high = _mm256_add_epi64(high_high,
                                  _mm256_add_epi64(_mm256_srli_epi64(middle, 32), _mm256_srli_epi64(middle2, 32)));
  return {high, _mm256_blend_epi32(low_low, _mm256_slli_epi64(middle2, 32), 0xaa)};
}

// poly::fold128 lane by lane: congruent, not always below p.
V fold(Wide x) {
  const V epsilon = splat(poly::EPSILON);
  const V hh = _mm256_srli_epi64(x.high, 32);
  const V hl = _mm256_and_si256(x.high, epsilon);
  const V t0 = _mm256_sub_epi64(_mm256_sub_epi64(x.low, hh), _mm256_and_si256(below(x.low, hh), epsilon));
  const V hl_epsilon = _mm256_sub_epi64(_mm256_slli_epi64(hl, 32), hl);
  const V t1 = _mm256_add_epi64(t0, hl_epsilon);
  return _mm256_add_epi64(t1, _mm256_and_si256(below(t1, hl_epsilon), epsilon));
}

V product(V a, V b) {
  const V a_high = _mm256_srli_epi64(a, 32);
  const V b_high = _mm256_srli_epi64(b, 32);
  return fold(wide_product(_mm256_mul_epu32(a, b), _mm256_mul_epu32(a, b_high), _mm256_mul_epu32(a_high, b),
                           _mm256_mul_epu32(a_high, b_high)));
}

V square(V a) {
  const V a_high = _mm256_srli_epi64(a, 32);
  const V cross = _mm256_mul_epu32(a, a_high);
  return fold(wide_product(_mm256_mul_epu32(a, a), cross, cross, _mm256_mul_epu32(a_high, a_high)));
}

// The linear layer's two sums (below 2^53) reduced below p, lane by lane as
// the baseline lanes do on words: low + (m mod 2^32)·2^32 with m the sum of
// low's high half and high's low half, plus top·(2^32 - 1) for the 2^64s.
V reduce_sums(V low, V high) {
  const V epsilon = splat(poly::EPSILON);
  const V m = _mm256_add_epi64(_mm256_srli_epi64(low, 32), _mm256_and_si256(high, epsilon));
  const V word = _mm256_blend_epi32(low, _mm256_slli_epi64(m, 32), 0xaa);
  const V top = _mm256_add_epi64(_mm256_srli_epi64(high, 32), _mm256_srli_epi64(m, 32));
  const V top_epsilon = _mm256_sub_epi64(_mm256_slli_epi64(top, 32), top);
  const V sum = _mm256_add_epi64(word, top_epsilon);
  const V r = _mm256_add_epi64(sum, _mm256_and_si256(below(sum, top_epsilon), epsilon));
  return _mm256_sub_epi64(r, _mm256_andnot_si256(below(r, splat(poly::P)), splat(poly::P)));
}

struct Avx2Lanes {
  using Vector = V;
  static constexpr size_t WIDTH = 4;
  // Two vectors of the power map on AVX2 beside four words on the scalar
  // multiplier keep both busy.
  static constexpr size_t VECTOR_POWERS = 8;

  static Vector load(const uint64_t* words) { return _mm256_loadu_si256(reinterpret_cast<const Vector*>(words)); }
  static void store(uint64_t* words, Vector v) { _mm256_storeu_si256(reinterpret_cast<Vector*>(words), v); }
  static Vector splat(uint64_t word) { return tip5_avx2::splat(word); }
  static Vector add(Vector a, Vector b) { return _mm256_add_epi64(a, b); }
  static Vector product_of_low_halves(Vector a, Vector b) { return _mm256_mul_epu32(a, b); }
  static Vector reduce(Vector low, Vector high) { return reduce_sums(low, high); }
  static Vector power_7(Vector x) {
    const V x2 = square(x);
    return product(product(x2, x), square(x2));
  }
};

// Every step inlined: the products of a round interleave only within one body.
[[gnu::flatten]] void run_rounds(tip5::State& state) { tip5_rounds::Rounds<Avx2Lanes>::permute(state); }

}  // namespace
}  // namespace prover_jets::form::math::tip5_avx2

#pragma GCC pop_options

namespace prover_jets::form::math::tip5_avx2 {

void permute(tip5::State& state) { run_rounds(state); }

}  // namespace prover_jets::form::math::tip5_avx2
