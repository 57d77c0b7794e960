/*
 * Tests the mug jet: fixed hashes for small atoms and a cell, that a computed mug is stored in the
 * allocated noun it hashed, and that a non-gate subject exits.
 */
#include "vm/jets/hash.h"

#include <gtest/gtest.h>

#include "engine/vm/jets/jet_fixture.h"

namespace vm::jets::hash {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;

class HashJetTest : public testing::JetFixture {};

TEST_F(HashJetTest, MugOfKnownNouns) {
  const struct {
    Noun noun;
    uint64_t mug;
  } cases[] = {
      {D(0), 0x79ff04e8},
      {D(1), 0x715c2a60},
      {T(0, 0), 0x192f5588},
  };
  for (const auto& c : cases) EXPECT_TRUE(gives(jet_mug(context, gate(c.noun)), D(c.mug))) << debug_string(c.noun);
}

TEST_F(HashJetTest, MugCachesItInTheNoun) {
  const Noun cell = T(big({0, 1}), 2);
  // The jet is run for its side effect alone; only success is checked before reading the cache.
  ASSERT_TRUE(jet_mug(context, gate(cell)));
  EXPECT_TRUE(cell.as_allocated_unchecked().cached_mug().has_value());
  EXPECT_TRUE(gives(jet_mug(context, D(3)), EXIT));
}

}  // namespace
}  // namespace vm::jets::hash
