#pragma once
// The rounds of the Tip5 permutation at speed. Words stay unreduced wherever
// the next step takes any 64-bit word: the power map and the linear layer
// work modulo p, so only the linear layer's outputs are brought below p, where
// the next round's byte S-box and the caller need canonical words.
//
// - S-box of elements 0-3: eight table lookups per word.
// - Power map of elements 4-15: w^7 as x^3·x^4 from x^2, four products whose
//   reduction leaves a 64-bit word congruent modulo p (no final subtraction);
//   the words run side by side so the multiplier never waits on one chain.
// - Linear layer: each word split into 32-bit halves; a half times a
//   multiplier below 2^16 is below 2^48, so the sixteen products of one output
//   and the 32-bit half of its round constant sum below 2^53 without any
//   reduction. The two sums of an output meet in one reduction.
//
// `Lanes` supplies the vectors of the linear layer and of part of the power
// map: Vector; WIDTH, the words of a vector (dividing 16); load and store of
// WIDTH words; splat of one word; add; product_of_low_halves, the 32-bit
// halves multiplied to 64 bits lane by lane; reduce(low, high), low +
// 2^32·high below p lane by lane for low and high below 2^53; VECTOR_POWERS,
// how many of the last power-map words it raises itself (a multiple of
// WIDTH); and, when that is not zero, power_7(Vector), congruent to w^7 lane
// by lane. The template is instantiated once per instruction set, each in its
// own source file compiled for it, so it includes nothing of its own.

namespace prover_jets::form::math::tip5_rounds {

using tip5::State;
using tip5::STATE_SIZE;

// Row j: the multipliers of input j in outputs 0 to 15, as words for the
// vector products.
using MultiplierRows = std::array<std::array<uint64_t, STATE_SIZE>, STATE_SIZE>;
alignas(32) inline constexpr MultiplierRows MULTIPLIERS_BY_INPUT = [] {
  MultiplierRows rows{};
  for (size_t j = 0; j < STATE_SIZE; ++j) {
    for (size_t i = 0; i < STATE_SIZE; ++i) rows[j][i] = tip5::MULTIPLIERS[(j + STATE_SIZE - i) % STATE_SIZE];
  }
  return rows;
}();

// A round's constants as the 32-bit halves that start the linear layer's sums.
struct ConstantHalves {
  alignas(32) std::array<uint64_t, STATE_SIZE> low;
  alignas(32) std::array<uint64_t, STATE_SIZE> high;
};
inline constexpr std::array<ConstantHalves, tip5::ROUNDS> CONSTANT_HALVES = [] {
  std::array<ConstantHalves, tip5::ROUNDS> halves{};
  for (size_t round = 0; round < tip5::ROUNDS; ++round) {
    for (size_t i = 0; i < STATE_SIZE; ++i) {
      const uint64_t constant = tip5::ROUND_CONSTANTS[STATE_SIZE * round + i];
      halves[round].low[i] = constant & poly::EPSILON;
      halves[round].high[i] = constant >> 32;
    }
  }
  return halves;
}();

template <class Lanes>
struct Rounds {
  using Vector = typename Lanes::Vector;
  static constexpr size_t VECTORS = STATE_SIZE / Lanes::WIDTH;
  static constexpr size_t SBOX_WORDS = 4;
  static constexpr size_t SCALAR_POWERS = STATE_SIZE - SBOX_WORDS - Lanes::VECTOR_POWERS;

  static uint64_t product(uint64_t a, uint64_t b) {
    return poly::fold128(static_cast<unsigned __int128>(a) * b);
  }

  // Each of the words raised to the 7th power, step by step across all of
  // them.
  template <size_t Count>
  static void power_7(uint64_t* words) {
    std::array<uint64_t, Count> squares;
    std::array<uint64_t, Count> cubes;
    std::array<uint64_t, Count> fourths;
    for (size_t i = 0; i < Count; ++i) squares[i] = product(words[i], words[i]);
    for (size_t i = 0; i < Count; ++i) {
      cubes[i] = product(squares[i], words[i]);
      fourths[i] = product(squares[i], squares[i]);
    }
    for (size_t i = 0; i < Count; ++i) words[i] = product(cubes[i], fourths[i]);
  }

  // The vectors' words first, so that their products overlap the scalar ones.
  static void power_map(State& state) {
    uint64_t* const scalar_words = state.data() + SBOX_WORDS;
    if constexpr (Lanes::VECTOR_POWERS == 0) {
      power_7<SCALAR_POWERS>(scalar_words);
    } else {
      uint64_t* const vector_words = scalar_words + SCALAR_POWERS;
      Vector raised[Lanes::VECTOR_POWERS / Lanes::WIDTH];
      for (size_t v = 0; v < std::size(raised); ++v) {
        raised[v] = Lanes::power_7(Lanes::load(vector_words + Lanes::WIDTH * v));
      }
      power_7<SCALAR_POWERS>(scalar_words);
      for (size_t v = 0; v < std::size(raised); ++v) Lanes::store(vector_words + Lanes::WIDTH * v, raised[v]);
    }
  }

  // The linear layer and the round's constants, canonical: the sums of the
  // low halves and of the high halves of the words, started at those halves
  // of the constants, then reduced.
  static void linear_layer(State& state, size_t round) {
    Vector low[VECTORS];
    Vector high[VECTORS];
    for (size_t v = 0; v < VECTORS; ++v) {
      low[v] = Lanes::load(CONSTANT_HALVES[round].low.data() + Lanes::WIDTH * v);
      high[v] = Lanes::load(CONSTANT_HALVES[round].high.data() + Lanes::WIDTH * v);
    }
    for (size_t j = 0; j < STATE_SIZE; ++j) {
      const Vector low_half = Lanes::splat(state[j]);
      const Vector high_half = Lanes::splat(state[j] >> 32);
      for (size_t v = 0; v < VECTORS; ++v) {
        const Vector multipliers = Lanes::load(MULTIPLIERS_BY_INPUT[j].data() + Lanes::WIDTH * v);
        low[v] = Lanes::add(low[v], Lanes::product_of_low_halves(low_half, multipliers));
        high[v] = Lanes::add(high[v], Lanes::product_of_low_halves(high_half, multipliers));
      }
    }
    for (size_t v = 0; v < VECTORS; ++v) Lanes::store(state.data() + Lanes::WIDTH * v, Lanes::reduce(low[v], high[v]));
  }

  static void permute(State& state) {
    for (size_t round = 0; round < tip5::ROUNDS; ++round) {
      for (size_t i = 0; i < SBOX_WORDS; ++i) state[i] = tip5::split_and_lookup(state[i]);
      power_map(state);
      linear_layer(state, round);
    }
  }
};

}  // namespace prover_jets::form::math::tip5_rounds
