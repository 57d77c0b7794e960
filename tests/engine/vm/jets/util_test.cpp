/*
 * Tests the shared jet helpers: how a JetErr renders and converts to an interpreter Error, the
 * word count for a run of blocks, axis lookup with slot, block copying with chop, calling a gate
 * with slam, and joining lists with weld. Results are std::expected values, so failure rows
 * compare against std::unexpected of BAIL_EXIT for deterministic failures, or BAIL_FAIL where a
 * size passes the bit limit. The fixture tests get a stack-backed context from NockFixture, while
 * the plain TEST cases need no stack.
 */
#include "vm/jets/util.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/vm/nock_fixture.h"
#include "vm/jets/list.h"

namespace vm::jets {
namespace {

using interpreter::Error;
using interpreter::Mote;
using noun::D;
using noun::Noun;

constexpr uint64_t TWO_47 = uint64_t{1} << 47;

class JetUtilTest : public testing::NockFixture {};

TEST(JetErrTest, RendersAndConverts) {
  EXPECT_EQ(debug_string(JetErr::punt()), "Punt");
  EXPECT_EQ(debug_string(BAIL_EXIT), "Fail(Deterministic(Exit, 0))");
  EXPECT_EQ(debug_string(BAIL_FAIL), "Fail(NonDeterministic(Fail, 0))");
  EXPECT_EQ(to_error(BAIL_EXIT), Error::deterministic(Mote::Exit, D(0)));
  // A Punt has no Error to become, so to_error panics, and the catch checks the panic's message.
  try {
    to_error(JetErr::punt());
    ADD_FAILURE() << "converting a Punt must be fatal";
  } catch (const Panic& panic) {
    EXPECT_EQ(panic.message(), "unhandled JetErr::Punt");
  }
}

// bite_to_word counts the 64-bit words that step blocks of 2^bloq bits fill, rounding up: bloq 3
// with step 9 is 72 bits, which is two words. 2^47 − 64 bits is the most accepted, and one more
// bit fails. A bloq of 70 gives the same count as a bloq of 6.
TEST(JetUtilBiteTest, WordsOfBlocksUpToTheBitLimit) {
  const struct {
    uint64_t bloq, step;
    std::expected<uint64_t, JetErr> words;
  } cases[] = {
      {0, 0, 0},
      {0, 1, 1},
      {6, 3, 3},
      {3, 9, 2},
      {0, TWO_47 - 64, (uint64_t{1} << 41) - 1},
      {0, TWO_47 - 63, std::unexpected(BAIL_FAIL)},
      {46, 2, std::unexpected(BAIL_FAIL)},
      {6, uint64_t{1} << 60, std::unexpected(BAIL_FAIL)},
      {64 + 6, 3, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(util::bite_to_word(c.bloq, c.step), c.words) << c.bloq << " " << c.step;
}

// slot follows the axis path through the noun: axis 1 is the noun itself, and axis 3 is the pair's
// tail. Axis 0, or any step into an atom, exits.
TEST_F(JetUtilTest, SlotWalksAxes) {
  const Noun pair = T(1, 2);
  const struct {
    Noun noun;
    uint64_t axis;
    JetResult expected;
  } cases[] = {
      {D(5), 1, D(5)},
      {D(5), 2, std::unexpected(BAIL_EXIT)},
      {pair, 0, std::unexpected(BAIL_EXIT)},
      {pair, 3, D(2)},
      {T(1, 2, 3), 7, D(3)},
      {pair, 6, std::unexpected(BAIL_EXIT)},
  };
  for (const auto& c : cases) {
    const JetResult result = util::slot(c.noun, c.axis);
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.axis;
    if (result) {
      EXPECT_TRUE(equal(*result, *c.expected));
    }
  }
}

// chop copies step blocks of 2^bloq bits from block from of the source to block to of the
// destination, in little-endian order. With bytes, from 1 to 3 moves 0x77 and 0x66 up to bytes 3
// and 4, giving 0x6677000000. With bits, bits 60 to 67 straddle the two words and only bit 60 is
// set, so it lands at bit 62.
TEST(JetUtilChopTest, CopiesBlocksUpToTheSourceEnd) {
  const std::array<uint64_t, 2> source = {0x1122334455667788, 0x99aabbccddeeff00};
  const struct {
    uint64_t bloq, from, step, to;
    std::array<uint64_t, 2> expected;
  } table[] = {
      {3, 0, 2, 0, {0x7788, 0}},
      {3, 1, 2, 3, {0x6677000000, 0}},
      {6, 1, 1, 0, {0x99aabbccddeeff00, 0}},
      {6, 0, 2, 0, source},
      {3, 14, 5, 0, {0x99aa, 0}},  // the source ends after two more bytes
      {3, 16, 5, 0, {0, 0}},       // from beyond the source copies nothing
      {2, 1, 31, 1, {0x1122334455667780, 0x99aabbccddeeff00}},
      {0, 60, 8, 62, {0x4000000000000000, 0}},  // across word boundaries
  };
  for (const auto& c : table) {
    std::array<uint64_t, 2> destination{};
    const auto result = util::chop(c.bloq, c.from, c.step, c.to,
                                   bitslice::BitSliceMut(destination.data(), 2),
                                   bitslice::BitSlice(source.data(), 2));
    ASSERT_TRUE(result) << c.bloq << " " << c.from;
    EXPECT_EQ(destination, c.expected) << c.bloq << " " << c.from << " " << c.step;
  }
}

// A range ending at or past 2^47 bits fails with BAIL_FAIL on either side. From 2^47 − 1 plus one
// block ends at 2^47, and bloq 40 from 128 starts at 2^47.
TEST(JetUtilChopTest, FailsPastTheBitLimit) {
  std::array<uint64_t, 1> words{};
  const bitslice::BitSliceMut destination(words.data(), 1);
  const bitslice::BitSlice source(words.data(), 1);
  EXPECT_EQ(util::chop(0, TWO_47, 1, 0, destination, source), std::unexpected(BAIL_FAIL));
  EXPECT_EQ(util::chop(0, 0, 1, TWO_47, destination, source), std::unexpected(BAIL_FAIL));
  EXPECT_EQ(util::chop(0, TWO_47 - 1, 1, 0, destination, source), std::unexpected(BAIL_FAIL));
  EXPECT_EQ(util::chop(40, 1 << 7, 1, 0, destination, source), std::unexpected(BAIL_FAIL));
}

TEST_F(JetUtilTest, SlamCallsTheGate) {
  // [[4 0 6] 0 0]: a gate that increments its sample.
  const JetResult product = util::slam(context, T(T(4, 0, 6), 0, 0), D(41));
  ASSERT_TRUE(product);
  EXPECT_EQ(product->raw(), 42u);
  // A gate whose tail is an atom has no sample slot to replace, and a bare atom is no gate, so
  // both exit. A battery of [0 0] reads axis 0, and that crash also comes back as BAIL_EXIT.
  EXPECT_EQ(util::slam(context, T(T(4, 0, 6), 5), D(1)), std::unexpected(BAIL_EXIT));
  EXPECT_EQ(util::slam(context, D(5), D(1)), std::unexpected(BAIL_EXIT));
  const JetResult crashed = util::slam(context, T(T(0, 0), 0, 0), D(1));
  EXPECT_EQ(crashed, std::unexpected(BAIL_EXIT));
}

// weld needs both lists to end in 0: [2 3] and [1 5] are improper, so those cases exit.
TEST_F(JetUtilTest, WeldJoinsProperLists) {
  const struct {
    Noun a, b;
    JetResult expected;
  } cases[] = {
      {D(0), D(0), D(0)},
      {T(1, 0), T(2, 3, 0), T(1, 2, 3, 0)},
      {T(1, 2, 0), D(0), T(1, 2, 0)},
      {T(1, 0), T(2, 3), std::unexpected(BAIL_EXIT)},
      {T(1, 5), D(0), std::unexpected(BAIL_EXIT)},
  };
  for (const auto& c : cases) {
    const JetResult result = list::util::weld(context.stack, c.a, c.b);
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
      EXPECT_TRUE(equal(*result, *c.expected));
    }
  }
  // No cell of the inputs is shared with the result.
  const Noun b = T(2, 0);
  // Welding onto the empty list still copies b rather than returning it, as is_same shows.
  const JetResult welded = list::util::weld(context.stack, D(0), b);
  ASSERT_TRUE(welded);
  EXPECT_FALSE(welded->is_same(b));
}

}  // namespace
}  // namespace vm::jets
