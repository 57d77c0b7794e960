/*
 * Tests the three noun orders, which answer YES (0) or NO (1). dor is tree order, gor orders by
 * mug with dor breaking ties, and mor orders by the mug of the mug with dor breaking ties. The
 * checks cover fixed pairs, equal copies made by jam and cue, agreement with the computed mugs,
 * and very deep spines. A sample that is not a cell must exit.
 */
#include "vm/jets/sort.h"

#include <gtest/gtest.h>

#include "engine/vm/jets/jet_fixture.h"
#include "vm/mug.h"
#include "vm/serialization.h"

namespace vm::jets::sort {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;

// Known mugs: mug 0 = 0x79ff04e8 and mug 1 = 0x715c2a60, so 1 comes before 0
// in mug order.
constexpr uint64_t YES = 0;
// NO is 1: a loobean, where 0 means yes.
constexpr uint64_t NO = 1;

class SortJetTest : public testing::JetFixture {};

// Atoms come before cells, and atoms are compared by value. Cells compare their heads first and
// look at their tails only when the heads are equal.
TEST_F(SortJetTest, DorIsTreeOrder) {
  const struct {
    Noun a;
    Noun b;
    uint64_t expected;
  } cases[] = {
      {D(1), D(2), YES},
      {D(2), D(1), NO},
      {D(3), T(1, 2), YES},
      {T(1, 2), D(3), NO},
      {T(1, 2), T(1, 3), YES},
      {T(1, 3), T(1, 2), NO},
      {T(1, 9), T(2, 0), YES},
      {T(T(1, 2), 5), T(T(1, 3), 0), YES},
      {T(T(1, 3), 0), T(T(1, 2), 5), NO},
      {big({0, 1}), big({0, 1}), YES},
      {T(big({0, 1}), 1), T(big({0, 1}), 2), YES},
      {T(big({0, 1}), 2), T(big({0, 1}), 1), NO},
      {D(5), big({0, 1}), YES},
      {big({1, 1}), big({0, 1}), NO},
      {T(1, T(2, 3)), T(1, T(2, 4)), YES},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(gives(call(jet_dor, c.a, c.b), D(c.expected))) << debug_string(c.a) << " " << debug_string(c.b);
  }
}

TEST_F(SortJetTest, EveryOrderPutsANounBeforeItsEqualCopy) {
  const Noun nouns[] = {D(0), D(7), big({1, 2, 3}), T(1, 2), T(big({0, 1}), T(3, 4), 5)};
  for (const Jet jet : {jet_dor, jet_gor, jet_mor}) {
    for (const Noun noun : nouns) {
      EXPECT_TRUE(gives(call(jet, noun, noun), D(YES)));
      // jam then cue gives an equal noun that is built separately, so the orders must compare by
      // value and answer YES for equal nouns.
      const Noun copy = *serialization::cue(context.stack, serialization::jam(context.stack, noun));
      EXPECT_TRUE(gives(call(jet, noun, copy), D(YES))) << debug_string(noun);
    }
  }
}

TEST_F(SortJetTest, GorOrdersByMug) {
  EXPECT_TRUE(gives(call(jet_gor, D(1), D(0)), D(YES)));
  EXPECT_TRUE(gives(call(jet_gor, D(0), D(1)), D(NO)));
  // Tree order would put 0 first.
  EXPECT_TRUE(gives(call(jet_dor, D(0), D(1)), D(YES)));
}

TEST_F(SortJetTest, GorAndMorAgreeWithTheirMugs) {
  const Noun nouns[] = {D(0), D(1), D(2), D(1000), big({0, 1}), T(0, 0), T(1, 2), T(T(1, 2), 3)};
  for (const Noun a : nouns) {
    for (const Noun b : nouns) {
      const uint32_t mug_a = mug::mug_u32(context.stack, a);
      const uint32_t mug_b = mug::mug_u32(context.stack, b);
      // mor compares these mugs of mugs, not the mugs themselves.
      const uint32_t double_a = mug::calc_atom_mug_u32(D(mug_a));
      const uint32_t double_b = mug::calc_atom_mug_u32(D(mug_b));
      const Noun tree = util::dor(context.stack, a, b);
      const std::string name = debug_string(a) + " " + debug_string(b);
      // When the mugs are equal, gor falls back to dor's answer.
      EXPECT_TRUE(gives(call(jet_gor, a, b), mug_a == mug_b ? tree : D(mug_a < mug_b ? YES : NO))) << name;
      EXPECT_TRUE(gives(call(jet_mor, a, b), double_a == double_b ? tree : D(double_a < double_b ? YES : NO)))
          << name;
    }
  }
}

TEST_F(SortJetTest, DorDecidesAtTheFirstDifferenceDeepDown) {
  // Left- and right-leaning spines that differ only at the bottom, deep enough
  // that comparing whole subtrees at every level would take far too long.
  Noun left_a = D(1), left_b = D(2), right_a = D(1), right_b = D(2);
  // 200,000 levels build spines whose only difference is the bottom atom, 1 against 2.
  for (int depth = 0; depth < 200'000; ++depth) {
    left_a = T(left_a, 0);
    left_b = T(left_b, 0);
    right_a = T(0, right_a);
    right_b = T(0, right_b);
  }
  EXPECT_TRUE(gives(call(jet_dor, left_a, left_b), D(YES)));
  EXPECT_TRUE(gives(call(jet_dor, left_b, left_a), D(NO)));
  EXPECT_TRUE(gives(call(jet_dor, right_a, right_b), D(YES)));
  EXPECT_TRUE(gives(call(jet_dor, right_b, right_a), D(NO)));
}

TEST_F(SortJetTest, ASampleThatIsNoCellExits) {
  for (const Jet jet : {jet_dor, jet_gor, jet_mor}) {
    // An atom sample and a bare atom subject both exit.
    EXPECT_TRUE(gives(jet(context, gate(D(5))), EXIT));
    EXPECT_TRUE(gives(jet(context, D(5)), EXIT));
  }
}

}  // namespace
}  // namespace vm::jets::sort
