#include "prover_jets/form/math/tip5.h"

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "prover_jets/fatal.h"
#include "prover_jets/form/math/tip5_avx2.h"
// The rounds template includes nothing of its own.
#include "prover_jets/form/math/tip5_rounds.h"

namespace prover_jets::form::math::tip5 {
namespace {

// y = low + 2^32·high, both below 2^53, reduced below p. With low = l1·2^32 +
// l0, high = h1·2^32 + h0 and m = l1 + h0 (below 2^33), y = l0 + (m mod
// 2^32)·2^32 + top·2^64 with top = h1 + m / 2^32 below 2^22, and 2^64 ≡
// 2^32 - 1: a word plus top·(2^32 - 1) below 2^54, whose carry past 2^64
// adds 2^32 - 1 once more without wrapping again.
uint64_t reduce_sums(uint64_t low, uint64_t high) {
  const uint64_t m = (low >> 32) + (high & poly::EPSILON);
  const uint64_t word = (low & poly::EPSILON) | (m << 32);
  const uint64_t top = (high >> 32) + (m >> 32);
  uint64_t r;
  const bool carry = __builtin_add_overflow(word, (top << 32) - top, &r);
  r += poly::EPSILON & -static_cast<uint64_t>(carry);
  return r >= poly::P ? r - poly::P : r;
}

// SSE2, which every x86-64 processor has: two words at a time in the linear
// layer, the whole power map on the scalar multiplier.
struct BaselineLanes {
  using Vector = __m128i;
  static constexpr size_t WIDTH = 2;
  static constexpr size_t VECTOR_POWERS = 0;

  static Vector load(const uint64_t* words) { return _mm_loadu_si128(reinterpret_cast<const Vector*>(words)); }
  static void store(uint64_t* words, Vector v) { _mm_storeu_si128(reinterpret_cast<Vector*>(words), v); }
  static Vector splat(uint64_t word) { return _mm_set1_epi64x(static_cast<int64_t>(word)); }
  static Vector add(Vector a, Vector b) { return _mm_add_epi64(a, b); }
  static Vector product_of_low_halves(Vector a, Vector b) { return _mm_mul_epu32(a, b); }
  // SSE2 has no 64-bit comparison: the reduction runs on the words.
  static Vector reduce(Vector low, Vector high) {
    const auto first = [](Vector v) { return static_cast<uint64_t>(_mm_cvtsi128_si64(v)); };
    const auto second = [&](Vector v) { return first(_mm_unpackhi_epi64(v, v)); };
    return _mm_set_epi64x(static_cast<int64_t>(reduce_sums(second(low), second(high))),
                          static_cast<int64_t>(reduce_sums(first(low), first(high))));
  }
};

// Every step inlined: the products of a round interleave only within one body.
[[gnu::flatten]] void run_rounds(State& state) { tip5_rounds::Rounds<BaselineLanes>::permute(state); }

// For lanes the processor has.
void run_lanes(State& state, lanes::Lanes lanes) {
  if (lanes == lanes::Lanes::Avx2) {
    tip5_avx2::permute(state);
    return;
  }
  run_rounds(state);
}

}  // namespace

// fastest_lanes only picks lanes the processor has: no check on every call.
void permute(State& state) { run_lanes(state, lanes::fastest_lanes()); }

void permute(State& state, lanes::Lanes lanes) {
  if (!lanes::lanes_supported(lanes)) fatal("Tip5 lanes this processor lacks");
  run_lanes(state, lanes);
}

}  // namespace prover_jets::form::math::tip5
