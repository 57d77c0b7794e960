/*
 * Tests for AVX2 with the compiler's CPU check. fastest_lanes keeps the answer in a function-local
 * static, while lanes_supported tests again on every call.
 */
#include "prover_jets/form/math/lanes.h"

namespace prover_jets::form::math::lanes {
namespace {

bool has_avx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace

Lanes fastest_lanes() {
  static const Lanes lanes = has_avx2() ? Lanes::Avx2 : Lanes::Scalar;
  return lanes;
}

bool lanes_supported(Lanes lanes) { return lanes == Lanes::Scalar || has_avx2(); }

}  // namespace prover_jets::form::math::lanes
