/*
 * Checks the cap, mas and peg jets against tables of axes, some of them atoms wider than one word
 * built by the fixture's big from little-endian words. Each case calls the jet through the
 * fixture's call and compares the result with gives, so an EXIT row means the jet must fail. Axis
 * 0 and cell arguments fail in every jet, and axis 1 fails for cap and mas.
 */
#include "vm/jets/tree.h"

#include <gtest/gtest.h>

#include "engine/vm/jets/jet_fixture.h"

namespace vm::jets::tree {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;

constexpr uint64_t TWO_63 = uint64_t{1} << 63;

class TreeJetTest : public testing::JetFixture {};

// cap reads the bit just below an axis's top bit. 5 is 101, so it gives 2. 2^63 − 1 is 63 ones, so
// it gives 3. big({5, 2}) is 2^65 + 5, whose second bit is 0, so it gives 2.
TEST_F(TreeJetTest, CapGivesTheFirstStep) {
  const struct {
    Noun axis;
    JetResult expected;
  } cases[] = {
      {D(0), EXIT},          {D(1), EXIT},        {D(2), D(2)},         {D(3), D(3)},
      {D(5), D(2)},          {D(7), D(3)},        {D(TWO_63 - 1), D(3)}, {big({TWO_63}), D(2)},
      {big({0, 1}), D(2)},   {big({0, 3}), D(3)}, {big({5, 2}), D(2)},  {T(1, 2), EXIT},
  };
  for (const auto& c : cases) EXPECT_TRUE(gives(call(jet_cap, c.axis), c.expected)) << debug_string(c.axis);
}

// mas removes that second bit and keeps the rest. 6 is 110 and becomes 10, which is 2. big({5, 6})
// is 6·2^64 + 5, and dropping its second bit leaves 2·2^64 + 5, which is big({5, 2}).
TEST_F(TreeJetTest, MasDropsTheFirstStep) {
  const struct {
    Noun axis;
    JetResult expected;
  } cases[] = {
      {D(0), EXIT},
      {D(1), EXIT},
      {D(2), D(1)},
      {D(3), D(1)},
      {D(5), D(3)},
      {D(6), D(2)},
      {D(TWO_63 - 1), D((uint64_t{1} << 62) - 1)},
      {big({TWO_63 | 9}), D((uint64_t{1} << 62) | 9)},
      {big({5, 1}), big({TWO_63 | 5})},
      {big({5, 3}), big({5, 1})},
      {big({5, 6}), big({5, 2})},
      {big({7, 0, 6}), big({7, 0, 2})},
      {T(4, 5), EXIT},
  };
  for (const auto& c : cases) EXPECT_TRUE(gives(call(jet_mas, c.axis), c.expected)) << debug_string(c.axis);
}

// peg appends b's bits below its top bit to a. peg(3, 6) is 3·4 + 2 = 14. peg(2^64, 5) is 2^64·4 +
// 1, which is big({1, 4}). A 1 on either side leaves the other argument as the result.
TEST_F(TreeJetTest, PegJoinsTwoPaths) {
  const struct {
    Noun a;
    Noun b;
    JetResult expected;
  } cases[] = {
      {D(0), D(5), EXIT},
      {D(5), D(0), EXIT},
      {D(1), D(9), D(9)},
      {D(9), D(1), D(9)},
      {D(2), D(3), D(5)},
      {D(3), D(6), D(14)},
      {D(1), big({0, 1}), big({0, 1})},
      {D(2), D(TWO_63 - 1), big({TWO_63 | ((uint64_t{1} << 62) - 1)})},
      {D(3), big({7, 1}), big({7, 3})},
      {big({0, 1}), D(2), big({0, 2})},
      {big({0, 1}), D(5), big({1, 4})},
      {big({~uint64_t{0}, 1}), big({0, 1}), big({0, ~uint64_t{0}, 1})},
      {D(3), big({TWO_63 | 1}), big({TWO_63 | 1, 1})},
      {big({TWO_63}), D(TWO_63 - 1), big({(uint64_t{1} << 62) - 1, uint64_t{1} << 61})},
      {T(1, 2), D(1), EXIT},
      {D(1), T(1, 2), EXIT},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(gives(call(jet_peg, T(c.a, c.b)), c.expected)) << debug_string(c.a) << " " << debug_string(c.b);
  }
}

TEST_F(TreeJetTest, AnAtomSubjectExits) {
  // Each jet is given a bare atom as its whole subject, so there is no sample to read and all
  // three must exit.
  for (const Jet jet : {jet_cap, jet_mas, jet_peg}) EXPECT_TRUE(gives(jet(context, D(6)), EXIT));
}

}  // namespace
}  // namespace vm::jets::tree
