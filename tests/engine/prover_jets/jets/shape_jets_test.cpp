/*
 * Checks the leaf-sequence and Dyck-word jets on small nouns with known answers and on
 * million-deep nouns. The deep cases also call the plain functions do_leaf_sequence and dyck_word
 * directly.
 */
#include "prover_jets/jets/shape_jets.h"

#include <gtest/gtest.h>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::shape_jets {
namespace {

using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;

class ShapeJetsTest : public testing::ProverJetFixture {};

TEST_F(ShapeJetsTest, LeavesAndDyckWordsOfSmallNouns) {
  const Noun two_64 = big({0, 1});
  // The Dyck word of a cell is 0, then the head's word, then 1, then the tail's word, and an atom
  // gives none, so [[1 2] 3] yields 0 0 1 1. Leaves must be one-word atoms: 2^64 exits for leaves,
  // but dyck never reads atom values and accepts it, and 2^63 still counts as one word.
  const vm::testing::JetCase cases[] = {
      {"leaves of 0", leaf_sequence_jet, D(0), list({D(0)})},
      {"dyck of 0", dyck_jet, D(0), D(0)},
      {"leaves of [[1 2] 3]", leaf_sequence_jet, T(T(1, 2), 3), list({D(1), D(2), D(3)})},
      {"dyck of [1 2]", dyck_jet, T(1, 2), list({D(0), D(1)})},
      {"dyck of [[1 2] 3]", dyck_jet, T(T(1, 2), 3), list({D(0), D(0), D(1), D(1)})},
      {"dyck of [1 [2 3]]", dyck_jet, T(1, 2, 3), list({D(0), D(1), D(0), D(1)})},
      {"dyck of [[1 2] [3 4]]", dyck_jet, T(T(1, 2), T(3, 4)),
       list({D(0), D(0), D(1), D(1), D(0), D(1)})},
      {"leaves of 2^64", leaf_sequence_jet, two_64, EXIT},
      {"dyck of 2^64", dyck_jet, two_64, D(0)},
      {"leaves of [2^64 5]", leaf_sequence_jet, T(two_64, 5), EXIT},
      {"dyck of [2^64 5]", dyck_jet, T(two_64, 5), list({D(0), D(1)})},
      {"leaves of [2^63 1]", leaf_sequence_jet, T(word(uint64_t{1} << 63), 1),
       list({word(uint64_t{1} << 63), D(1)})},
  };
  check(cases);
  // Called with a bare atom as the whole subject rather than through call, both jets exit.
  EXPECT_TRUE(gives(leaf_sequence_jet(context, D(5)), EXIT));
  EXPECT_TRUE(gives(dyck_jet(context, D(5)), EXIT));
}

TEST_F(ShapeJetsTest, DeepNounsInBothDirections) {
  Noun left = D(0);
  Noun right = D(0);
  // A million cells deep down heads in one chain and tails in the other: a million and one leaves,
  // and two Dyck symbols per cell.
  for (int i = 0; i < 1'000'000; ++i) {
    left = T(left, 1);
    right = T(1, right);
  }
  for (const Noun deep : {left, right}) {
    std::vector<uint64_t> leaves;
    ASSERT_TRUE(do_leaf_sequence(deep, leaves).has_value());
    EXPECT_EQ(leaves.size(), 1'000'001u);
    const std::vector<uint64_t> word = dyck_word(deep);
    ASSERT_EQ(word.size(), 2'000'000u);
    EXPECT_EQ(word.front(), 0u);
    EXPECT_EQ(word.back(), 1u);
    EXPECT_TRUE(call(leaf_sequence_jet, deep).has_value());
  }
}

}  // namespace
}  // namespace prover_jets::jets::shape_jets
