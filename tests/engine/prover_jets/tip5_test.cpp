#include "prover_jets/form/math/tip5.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "prover_jets/form/math/tip5_literal.h"

namespace prover_jets::form::math::tip5 {
namespace {

using lanes::Lanes;
using poly::P;

std::vector<Lanes> every_lanes() {
  std::vector<Lanes> lanes{Lanes::Scalar};
  if (lanes::lanes_supported(Lanes::Avx2)) lanes.push_back(Lanes::Avx2);
  return lanes;
}

TEST(Tip5Permutation, PermutesTheZeroStateToItsKnownWords) {
  const State expected = {
      0xf06d5c5e0d6a2edf, 0x3667de2e5809baca, 0xc6553b0a8686cd75, 0x704ba6e45f01d0fd,
      0xb401956fe74e2950, 0x8c6c36c7912b1e5a, 0x644c00565f5b7e82, 0x0edd6da41a262a37,
      0x032bb295c0d0065a, 0xfee34d4f1c86b636, 0xa3920cef25975c4d, 0x99a5b3964d9fd491,
      0xe0b77b1e2955bf94, 0x3df5bae49b5884c5, 0xfa304130959363cb, 0x73535b9d34791e6b};
  State literal{};
  tip5_literal::permute(literal);
  EXPECT_EQ(literal, expected);
  for (const Lanes lanes : every_lanes()) {
    State state{};
    permute(state, lanes);
    EXPECT_EQ(state, expected) << static_cast<int>(lanes);
  }
}

TEST(Tip5Permutation, SboxesFixTheirEdges) {
  EXPECT_EQ(BYTE_TABLE[0], 0);
  EXPECT_EQ(BYTE_TABLE[255], 255);
  EXPECT_EQ(BYTE_TABLE[1], 7);
  EXPECT_EQ(BYTE_TABLE[15], 240);
  for (const uint64_t fixed : {uint64_t{0}, P - 1}) EXPECT_EQ(split_and_lookup(fixed), fixed);
  for (const uint64_t fixed : {uint64_t{0}, uint64_t{1}, P - 1}) EXPECT_EQ(tip5_literal::power_7(fixed), fixed);
}

// The exponent of the 7th root: 7·e ≡ 1 modulo p - 1.
constexpr uint64_t SEVENTH_ROOT = [] {
  for (unsigned __int128 k = 1;; ++k) {
    const unsigned __int128 n = k * (P - 1) + 1;
    if (n % 7 == 0) return static_cast<uint64_t>(n / 7);
  }
}();

// A state whose first round leaves `target` in element i: elements 0-3 are 0,
// which the S-box keeps, and element 15 is the 7th root of the power that
// brings the sum of output i to the target. A small target is where an
// unreduced sum can stand for it as target + p.
State first_round_gives(size_t i, uint64_t target, std::mt19937_64& random) {
  using poly::Belt;
  State state{};
  Belt sum(ROUND_CONSTANTS[i]);
  for (size_t j = 4; j + 1 < STATE_SIZE; ++j) {
    state[j] = random() % P;
    const Belt multiplier(MULTIPLIERS[(j + STATE_SIZE - i) % STATE_SIZE]);
    sum = poly::badd(sum, poly::bmul(multiplier, poly::bpow(Belt(state[j]), 7)));
  }
  const Belt last(MULTIPLIERS[(STATE_SIZE - 1 + STATE_SIZE - i) % STATE_SIZE]);
  const Belt power = poly::bmul(poly::bsub(Belt(target), sum), poly::binv(last));
  state[STATE_SIZE - 1] = poly::bpow(power, SEVENTH_ROOT).value;
  return state;
}

// States whose words the fast rounds could take wrongly: canonical ones, raw
// ones of p or more (which the permutation jet and the sponge pass through
// unreduced), words at the edges of the byte table, the field and the linear
// layer's halves, and first rounds that leave small words for the S-box.
std::vector<State> hard_states() {
  // 2^48 squares to 2^96, whose low word is below its top half.
  constexpr uint64_t EDGES[] = {0,           1,           P - 1,      P,          P + 1,
                                ~uint64_t{0}, 0xffff'ffff, 0xffff'ffff'0000'0000, 0x00ff'00ff'00ff'00ff,
                                uint64_t{1} << 48,          uint64_t{1} << 63};
  std::vector<State> states;
  for (const uint64_t edge : EDGES) {
    State state;
    state.fill(edge);
    states.push_back(state);
  }
  std::mt19937_64 random(11);
  for (int i = 0; i < 3000; ++i) {
    State state;
    for (auto& word : state) {
      switch (i % 3) {
        case 0: word = random() % P; break;
        case 1: word = random(); break;
        default: word = EDGES[random() % std::size(EDGES)]; break;
      }
    }
    states.push_back(state);
  }
  for (const uint64_t target : {uint64_t{0}, uint64_t{1}, uint64_t{0xffff'fffe}}) {
    for (size_t i = 0; i < 4; ++i) {
      for (int trial = 0; trial < 16; ++trial) states.push_back(first_round_gives(i, target, random));
    }
  }
  return states;
}

TEST(Tip5Permutation, FastRoundsGiveTheLiteralWordsOnEveryLanes) {
  for (const State& input : hard_states()) {
    State expected = input;
    tip5_literal::permute(expected);
    for (const uint64_t word : expected) ASSERT_LT(word, P);
    for (const Lanes lanes : every_lanes()) {
      State state = input;
      permute(state, lanes);
      ASSERT_EQ(state, expected) << "lanes " << static_cast<int>(lanes) << ", first word " << input[0];
    }
    State fastest = input;
    permute(fastest);
    ASSERT_EQ(fastest, expected);
  }
}

TEST(Tip5Montgomery, ConvertsBothWays) {
  EXPECT_EQ(montify(1), MONTGOMERY_ONE);
  EXPECT_EQ(montify(P), montify(0));
  EXPECT_EQ(montify(P + 5), montify(5));
  EXPECT_EQ(montify(~uint64_t{0}), montify(~uint64_t{0} - P));
  EXPECT_LT(mont_reduction(MONTGOMERY_BOUND - 1), P);
  std::mt19937_64 random(7);
  for (int i = 0; i < 1000; ++i) {
    const uint64_t v = random() % P;
    EXPECT_EQ(mont_reduction(montify(v)), v);
    EXPECT_EQ(montiply(MONTGOMERY_ONE, v), v);
    const uint64_t w = random() % P;
    EXPECT_EQ(mont_reduction(montiply(montify(v), montify(w))),
              poly::bmul(poly::Belt(v), poly::Belt(w)).value);
  }
}

}  // namespace
}  // namespace prover_jets::form::math::tip5
