/*
 * Tests build_tree_data, which folds a noun under a challenge alf into three fingerprints and
 * keeps the noun itself. From the cases, n = alf to the number of leaves and leaf is the leaves in
 * Horner form with the first leaf highest. dyck is the Dyck word's bits in Horner form with the
 * first bit highest. With alf = 3, [[5 7] 9] gives n = 27, leaf = 5·9 + 7·3 + 9 = 75 and dyck =
 * 0·27 + 0·9 + 1·3 + 1 = 4. Two-word leaves give BAIL_EXIT, and deep nouns must walk without
 * native recursion.
 */
#include "prover_jets/form/math/gen_trace.h"

#include <gtest/gtest.h>

#include "engine/vm/nock_fixture.h"

namespace prover_jets::form::math::gen_trace {
namespace {

using poly::Felt;
using poly::fmul;
using vm::noun::D;
using vm::noun::Noun;

constexpr uint64_t P = poly::P;

class GenTraceTest : public vm::testing::NockFixture {};

TEST_F(GenTraceTest, FingerprintsUnderThree) {
  const Felt three(3, 0, 0);
  struct Case {
    const char* name;
    Noun noun;
    Felt n, leaf, dyck;
  };
  const Case cases[] = {
      {"42", D(42), {3, 0, 0}, {42, 0, 0}, {}},
      {"[0 0]", T(0, 0), {9, 0, 0}, {}, {1, 0, 0}},
      {"[5 7]: Dyck word 0 1", T(5, 7), {9, 0, 0}, {22, 0, 0}, {1, 0, 0}},
      {"[[5 7] 9]: Dyck word 0 0 1 1", T(T(5, 7), 9), {27, 0, 0}, {75, 0, 0}, {4, 0, 0}},
      {"[5 [7 9]]: Dyck word 0 1 0 1", T(5, 7, 9), {27, 0, 0}, {75, 0, 0}, {10, 0, 0}},
      {"one-word indirect leaf", big({(uint64_t{1} << 63) + 5}), {3, 0, 0},
       {(uint64_t{1} << 63) + 5, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    const auto td = build_tree_data(c.noun, three);
    ASSERT_TRUE(td) << c.name;
    EXPECT_EQ(td->n, c.n) << c.name;
    EXPECT_EQ(td->leaf, c.leaf) << c.name;
    EXPECT_EQ(td->dyck, c.dyck) << c.name;
    EXPECT_EQ(td->noun.raw(), c.noun.raw()) << c.name;
  }
}

// Both nouns have leaves 1, 2, 3, so they share n = alf³ and leaf = alf² + 2alf + 3. Only dyck
// tells them apart: word 0011 gives alf + 1 and 0101 gives alf² + 1.
TEST_F(GenTraceTest, FirstLeafAndFirstBitCarryTheHighestPowers) {
  const Felt alf(5, 7, 11);
  const Felt alf2 = fmul(alf, alf);
  const Felt one = Felt::one();
  const auto left = build_tree_data(T(T(1, 2), 3), alf);
  const auto right = build_tree_data(T(1, 2, 3), alf);
  ASSERT_TRUE(left && right);
  const Felt leaf = poly::fadd(poly::fadd(alf2, fmul(Felt(2, 0, 0), alf)), Felt(3, 0, 0));
  EXPECT_EQ(left->n, fmul(alf2, alf));
  EXPECT_EQ(left->leaf, leaf);
  EXPECT_EQ(left->dyck, poly::fadd(alf, one));
  EXPECT_EQ(right->n, left->n);
  EXPECT_EQ(right->leaf, leaf);
  EXPECT_EQ(right->dyck, poly::fadd(alf2, one));
}

// With alf = 1, n = 1 for any leaf count, and dyck sums the 1 bits, which counts cells. [1 [[2 3]
// [4 5]]] has four cells.
TEST_F(GenTraceTest, UnitChallengeCountsCellsAndKeepsWordsUnreduced) {
  const Felt one = Felt::one();
  const auto cells = build_tree_data(T(1, T(2, 3), 4, 5), one);
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->n, one);
  EXPECT_EQ(cells->dyck, Felt(4, 0, 0));
  const auto top = build_tree_data(big({~uint64_t{0}}), one);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->leaf, Felt(~uint64_t{0}, 0, 0));
  // The word P counts as zero in the leaf sum, leaving 5 in the first limb.
  const auto prime = build_tree_data(T(5, big({P})), one);
  ASSERT_TRUE(prime);
  EXPECT_EQ(prime->leaf[0].value, 5u);
}

// A two-word atom fails whether it is the whole noun, a tail leaf or a nested head leaf.
TEST_F(GenTraceTest, LeafOfTwoWordsFailsWhereverItIs) {
  const Felt alf(3, 0, 0);
  for (const Noun noun : {big({0, 1}), T(1, 2, big({0, 1})), T(T(big({7, 7}), 1), 2)}) {
    const auto td = build_tree_data(noun, alf);
    ASSERT_FALSE(td);
    EXPECT_EQ(td.error(), vm::jets::BAIL_EXIT);
  }
}

// Million-deep left-leaning and right-leaning chains; with alf = 1, dyck counts the DEPTH cells
// and leaf sums DEPTH ones plus the innermost zero.
TEST_F(GenTraceTest, DeepNounsWalkWithoutNativeRecursion) {
  Noun left = D(0);
  Noun right = D(0);
  constexpr uint64_t DEPTH = 1'000'000;
  for (uint64_t k = 0; k < DEPTH; ++k) {
    left = T(left, 1);
    right = T(1, right);
  }
  const Felt one = Felt::one();
  for (const Noun noun : {left, right}) {
    const auto td = build_tree_data(noun, one);
    ASSERT_TRUE(td);
    EXPECT_EQ(td->dyck, Felt(DEPTH, 0, 0));
    EXPECT_EQ(td->leaf, Felt(DEPTH, 0, 0));
  }
}

}  // namespace
}  // namespace prover_jets::form::math::gen_trace
