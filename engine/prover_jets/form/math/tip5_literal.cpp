/*
 * Runs Tip5 in plain Belt arithmetic. Each round applies the byte S-box to words 0-3 and power_7
 * to words 4-15, then linear_layer, then adds that round's 16 constants.
 */
#include "prover_jets/form/math/tip5_literal.h"

#include <cstddef>

namespace prover_jets::form::math::tip5_literal {
namespace {

using poly::Belt;
using tip5::State;
using tip5::STATE_SIZE;

// Writes into a copy because every output reads all sixteen inputs.
void linear_layer(State& state) {
  State out;
  for (size_t i = 0; i < STATE_SIZE; ++i) {
    Belt sum(0);
    for (size_t j = 0; j < STATE_SIZE; ++j) {
      // Adding STATE_SIZE keeps the unsigned j - i from wrapping: i = 3, j = 1 gives multiplier
      // 14.
      const Belt multiplier(tip5::MULTIPLIERS[(j + STATE_SIZE - i) % STATE_SIZE]);
      sum = poly::badd(sum, poly::bmul(multiplier, Belt(state[j])));
    }
    out[i] = sum.value;
  }
  state = out;
}

}  // namespace

uint64_t power_7(uint64_t word) {
  const Belt x(word);
  const Belt x2 = poly::bmul(x, x);
  const Belt x4 = poly::bmul(x2, x2);
  return poly::bmul(poly::bmul(x, x2), x4).value;
}

void permute(State& state) {
  for (size_t round = 0; round < tip5::ROUNDS; ++round) {
    for (size_t i = 0; i < 4; ++i) state[i] = tip5::split_and_lookup(state[i]);
    for (size_t i = 4; i < STATE_SIZE; ++i) state[i] = power_7(state[i]);
    linear_layer(state);
    for (size_t i = 0; i < STATE_SIZE; ++i) {
      state[i] = poly::badd(Belt(state[i]), Belt(tip5::ROUND_CONSTANTS[STATE_SIZE * round + i])).value;
    }
  }
}

}  // namespace prover_jets::form::math::tip5_literal
