/*
 * Tests the caching arm jets crop, fish, fuse, rest, mint, mull and nest's inner dext. Each runs
 * its arm's formula and stores the product in the context's cache under a key of a tag, the
 * checker's type, the sample and the checker's battery. The tag depends on a flag deep in the
 * checker, while mint puts the flag itself into the key, and dext stores only some verdicts,
 * depending on its g and h. A repeat call whose key is already stored returns the stored product
 * even when the formula differs, which is how the tests observe caching. A failing arm or a
 * malformed subject stores nothing.
 */
#include "vm/jets/lute.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/vm/jets/jet_fixture.h"
#include "vm/interpreter/hints.h"

namespace vm::jets::lute {
namespace {

using interpreter::Error;
using noun::D;
using noun::Noun;

// Tags from the arm words: 141 + the word, and 256 more unless checking.
constexpr uint64_t CROP_TAG = 1886352112;
constexpr uint64_t FISH_TAG = 1752394227;
constexpr uint64_t FUSE_TAG = 1702065651;
constexpr uint64_t MINT_TAG = 1953393146;
constexpr uint64_t MULL_TAG = 1819047418;
constexpr uint64_t DEXT_TAG = 1954047473;
constexpr uint64_t REST_TAG = 1953719807;
// Added to the tag for any flag other than 0, and also when there is no flag at all.
constexpr uint64_t UNCHECKED = 256;
// The flag value mint's key holds when the checker has no flag.
constexpr uint64_t MORMAGIC = 4848484819636735821;

class LuteJetTest : public testing::JetFixture {
 protected:
  // Both are arbitrary markers that appear in cache keys, so tests can build the expected key.
  static constexpr uint64_t BATTERY = 0xba77;
  static constexpr uint64_t TYPE = 0x7e;

  // A checker [battery [type [[a [b flag]] c]]]: flag at axis 59; none makes
  // axis 29 an atom.
  Noun checker(std::optional<uint64_t> flag) {
    const Noun deep = flag ? T(0, *flag) : D(0);
    return T(BATTERY, TYPE, T(T(0, deep), 0));
  }
  // The arm's gate: `formula` as its battery, sample and checker behind it.
  Noun gate(Noun formula, Noun sample, Noun check) { return T(formula, sample, check); }
  // The core of nest's inner arm: g at 28, h at 58, r at 125, checker at 63.
  Noun dext_core(Noun formula, Noun g, Noun h, Noun reference, Noun check) {
    return T(formula, 0, T(g, h, 0), 0, T(0, reference), check);
  }
  // Applies a mean hint and then evaluates [0 0], which crashes, so the failure carries a trace.
  Noun crashing() { return T(11, T(interpreter::hints::TAG_MEAN, 1, 0x6f6f62), 0, 0); }

  // An empty result means nothing was stored under the key.
  std::optional<Noun> cached(Noun key) { return context.cache.lookup(context.stack, &key); }
};

TEST_F(LuteJetTest, SampleArmsStoreUnderTheirTaggedKey) {
  const struct {
    Jet jet;
    uint64_t tag;
  } cases[] = {
      {jet_ut_crop, CROP_TAG},
      {jet_ut_fish, FISH_TAG},
      {jet_ut_fuse, FUSE_TAG},
      {jet_ut_rest, REST_TAG},
  };
  for (const auto& c : cases) {
    // The cache is cleared for each arm, so each arm's first call misses and runs its formula.
    context.cache = {};
    // Formula [1 7] yields the constant 7, and the sample 5 is what appears in the key.
    EXPECT_TRUE(gives(c.jet(context, gate(T(1, 7), D(5), checker(0))), D(7)));
    EXPECT_TRUE(cached(T(c.tag, TYPE, 5, BATTERY))) << c.tag;
    // Another arm formula under an equal key: the stored product answers.
    EXPECT_TRUE(gives(c.jet(context, gate(T(1, 8), D(5), checker(0))), D(7)));
  }
}

TEST_F(LuteJetTest, TheCheckFlagSelectsTheTag) {
  EXPECT_TRUE(gives(jet_ut_crop(context, gate(T(1, 7), D(5), checker(0))), D(7)));
  // Flag 0 stored under the plain tag, so flag 1 misses and stores 8 under the UNCHECKED tag.
  EXPECT_TRUE(gives(jet_ut_crop(context, gate(T(1, 8), D(5), checker(1))), D(8)));
  EXPECT_TRUE(cached(T(CROP_TAG + UNCHECKED, TYPE, 5, BATTERY)));
  // No flag at all keys like a flag of 1.
  EXPECT_TRUE(gives(jet_ut_crop(context, gate(T(1, 9), D(5), checker(std::nullopt))), D(8)));
  // Flag 2 also finds the 8 stored for flag 1.
  EXPECT_TRUE(gives(jet_ut_crop(context, gate(T(1, 9), D(5), checker(2))), D(8)));
}

// Flags 0, 1 and none each miss, each returning its own formula's product, so each is stored under
// its own key.
TEST_F(LuteJetTest, MintKeysOnTheFlagItself) {
  const Noun sample = T(3, 4);
  EXPECT_TRUE(gives(jet_ut_mint(context, gate(T(1, 7), sample, checker(0))), D(7)));
  EXPECT_TRUE(gives(jet_ut_mint(context, gate(T(1, 8), sample, checker(1))), D(8)));
  EXPECT_TRUE(gives(jet_ut_mint(context, gate(T(1, 9), sample, checker(std::nullopt))), D(9)));
  for (const uint64_t flag : {uint64_t{0}, uint64_t{1}, MORMAGIC}) {
    EXPECT_TRUE(cached(T(MINT_TAG, flag, TYPE, 3, 4, BATTERY))) << flag;
  }
}

// mull's sample is a triple and all three parts are in the key, so changing only the last part
// misses and runs the new formula.
TEST_F(LuteJetTest, MullKeysOnAllThreeArguments) {
  EXPECT_TRUE(gives(jet_ut_mull(context, gate(T(1, 7), T(3, 4, 5), checker(1))), D(7)));
  EXPECT_TRUE(cached(T(MULL_TAG + UNCHECKED, TYPE, 3, 4, 5, BATTERY)));
  EXPECT_TRUE(gives(jet_ut_mull(context, gate(T(1, 8), T(3, 4, 6), checker(1))), D(8)));
}

TEST_F(LuteJetTest, NestDextStoresOnlyVerdictsFreeOfItsSets) {
  // Product 0 is stored only when h is 0, and product 1 only when g is 0; any other product is
  // never stored. The key carries the reference at axis 125, which is 9 in every row.
  const struct {
    uint64_t product;
    uint64_t g;
    uint64_t h;
    bool stored;
  } cases[] = {
      {0, 0, 0, true}, {0, 5, 0, true}, {0, 0, 5, false},
      {1, 0, 0, true}, {1, 0, 5, true}, {1, 5, 0, false},
      {2, 0, 0, false},
  };
  for (const auto& c : cases) {
    context.cache = {};
    const Noun core = dext_core(T(1, c.product), D(c.g), D(c.h), D(9), checker(0));
    EXPECT_TRUE(gives(jet_ut_nest_dext(context, core), D(c.product)));
    EXPECT_EQ(cached(T(DEXT_TAG, TYPE, 9, BATTERY)).has_value(), c.stored)
        << c.product << " " << c.g << " " << c.h;
  }
}

TEST_F(LuteJetTest, AFailingArmStoresNothing) {
  // Run twice, so a failure that left a cache entry behind would show as a success on the second
  // round.
  for (int round = 0; round < 2; ++round) {
    const auto result = jet_ut_crop(context, gate(crashing(), D(5), checker(0)));
    ASSERT_FALSE(result);
    // The failure is a deterministic error, not a punt, and its noun is a cell holding the trace
    // the mean hint left.
    ASSERT_FALSE(result.error().is_punt());
    EXPECT_EQ(result.error().error().kind(), Error::Kind::Deterministic);
    EXPECT_TRUE(result.error().error().noun().is_cell());
  }
  EXPECT_FALSE(cached(T(CROP_TAG, TYPE, 5, BATTERY)));
}

TEST_F(LuteJetTest, MalformedSubjectsExit) {
  // Rows: a fish sample that is a cell, a subject that is an atom, a checker too shallow for axis
  // 59, mint and mull samples of the wrong arity, and a dext core missing its deep axes.
  const struct {
    Jet jet;
    Noun subject;
  } cases[] = {
      {jet_ut_fish, gate(T(1, 7), T(1, 2), checker(0))},
      {jet_ut_crop, D(5)},
      {jet_ut_crop, gate(T(1, 7), D(5), D(0))},
      {jet_ut_crop, gate(T(1, 7), D(5), T(1, 0))},
      {jet_ut_mint, gate(T(1, 7), D(5), checker(0))},
      {jet_ut_mull, gate(T(1, 7), T(3, 4), checker(0))},
      {jet_ut_nest_dext, gate(T(1, 7), D(5), checker(0))},
  };
  for (const auto& c : cases) {
    const auto result = c.jet(context, c.subject);
    ASSERT_FALSE(result) << noun::debug_string(c.subject);
    EXPECT_EQ(result.error(), BAIL_EXIT);
  }
  // No malformed call reached the cache, which stays empty.
  EXPECT_EQ(context.cache.root(), nullptr);
}

}  // namespace
}  // namespace vm::jets::lute
