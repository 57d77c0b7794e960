#include "prover_jets/form/math/tip5.h"

#include <gtest/gtest.h>

#include <random>

namespace prover_jets::form::math::tip5 {
namespace {

using poly::P;

TEST(Tip5Permutation, PermutesTheZeroStateToItsKnownWords) {
  State state{};
  permute(state);
  const State expected = {
      0xf06d5c5e0d6a2edf, 0x3667de2e5809baca, 0xc6553b0a8686cd75, 0x704ba6e45f01d0fd,
      0xb401956fe74e2950, 0x8c6c36c7912b1e5a, 0x644c00565f5b7e82, 0x0edd6da41a262a37,
      0x032bb295c0d0065a, 0xfee34d4f1c86b636, 0xa3920cef25975c4d, 0x99a5b3964d9fd491,
      0xe0b77b1e2955bf94, 0x3df5bae49b5884c5, 0xfa304130959363cb, 0x73535b9d34791e6b};
  EXPECT_EQ(state, expected);
}

TEST(Tip5Permutation, SboxesFixTheirEdgesAndStatesStayCanonical) {
  EXPECT_EQ(detail::BYTE_TABLE[0], 0);
  EXPECT_EQ(detail::BYTE_TABLE[255], 255);
  EXPECT_EQ(detail::BYTE_TABLE[1], 7);
  EXPECT_EQ(detail::BYTE_TABLE[15], 240);
  for (const uint64_t fixed : {uint64_t{0}, P - 1}) EXPECT_EQ(detail::split_and_lookup(fixed), fixed);
  for (const uint64_t fixed : {uint64_t{0}, uint64_t{1}, P - 1}) EXPECT_EQ(detail::power_7(fixed), fixed);
  std::mt19937_64 random(5);
  for (int i = 0; i < 100; ++i) {
    State state;
    for (auto& word : state) word = random() % P;
    if (i == 0) state.fill(P - 1);
    permute(state);
    for (const uint64_t word : state) EXPECT_LT(word, P);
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
