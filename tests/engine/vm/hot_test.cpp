/*
 * Tests the hot state: rows of a path, an axis and a jet are turned into a linked list of entries
 * whose paths are nouns. path_noun turns a path into a null-terminated list running from its last
 * element to the root, and names become little-endian terms. Hot::init keeps every row, with later
 * rows first, and panics on numbers above DIRECT_MAX; preserve moves the list into the frame below
 * the current one.
 */
#include "vm/jets/hot.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/vm/nock_fixture.h"

namespace vm::jets::hot {
namespace {

using noun::D;
using noun::Noun;

JetResult first_jet(interpreter::Context&, Noun) { return D(1); }
JetResult second_jet(interpreter::Context&, Noun) { return D(2); }

constexpr HotPathElement ADD_PATH[] = {k138, "one", "add"};
constexpr HotPathElement WELD_PATH[] = {k138, "one", "two", "weld"};
// A pair element whose first number has the top bit set, so it does not fit in a direct atom.
constexpr HotPathElement BIG_PAIR_PATH[] = {HotPathElement::pair(0x8000'0000'0000'0000ULL, 1)};
// Two rows with the same path and axis, to show that duplicates are kept rather than merged.
constexpr HotEntry ADD_ROWS[] = {{ADD_PATH, 1, first_jet}, {ADD_PATH, 1, second_jet}};

class HotTest : public testing::NockFixture {
 protected:
  Noun term(std::string_view text) { return HotPathElement(text).to_noun(context.stack); }
  Noun root() { return T(0x6b, 138); }
};

TEST_F(HotTest, NoRowsGiveTheEmptyState) {
  EXPECT_EQ(Hot::init(context.stack, {}).head, nullptr);
}

// The three-element ADD_PATH becomes a four-item list, last name first and the root pair last; an
// empty path gives the empty list 0.
TEST_F(HotTest, PathNounRunsFromTheLastElementToTheRoot) {
  EXPECT_TRUE(equal(path_noun(context.stack, ADD_PATH), T(0x646461, 0x656e6f, root(), 0)));
  EXPECT_TRUE(equal(path_noun(context.stack, WELD_PATH),
                    T(term("weld"), term("two"), term("one"), root(), 0)));
  EXPECT_TRUE(equal(path_noun(context.stack, {}), D(0)));
}

// A name's bytes go in little-endian order; "add" fits in a direct atom, the nine bytes of
// "nest-dext" need an indirect one, and "" gives the atom 0.
TEST_F(HotTest, NamesBecomeNormalisedTerms) {
  struct Case {
    std::string_view name;
    std::vector<uint8_t> le_bytes;
  };
  const Case cases[] = {
      {"add", {0x61, 0x64, 0x64}},
      {"nest-dext", {0x6e, 0x65, 0x73, 0x74, 0x2d, 0x64, 0x65, 0x78, 0x74}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const Noun expected = noun::Atom::from_le_bytes(context.stack, c.le_bytes);
    EXPECT_TRUE(equal(term(c.name), expected)) << c.name;
  }
  EXPECT_TRUE(term("add").is_direct());
  EXPECT_TRUE(term("nest-dext").is_indirect());
}

// Each row is put in front of the list, so the second row's jet heads it and both entries carry
// equal paths.
TEST_F(HotTest, EveryRowIsKeptLastRowFirst) {
  const Hot hot = Hot::init(context.stack, ADD_ROWS);
  ASSERT_NE(hot.head, nullptr);
  ASSERT_NE(hot.head->next, nullptr);
  EXPECT_EQ(hot.head->jet, second_jet);
  EXPECT_EQ(hot.head->next->jet, first_jet);
  EXPECT_EQ(hot.head->next->next, nullptr);
  EXPECT_TRUE(equal(hot.head->axis, D(1)));
  EXPECT_TRUE(equal(hot.head->path, hot.head->next->path));
}

TEST_F(HotTest, NumbersBeyondDirectAtomsAreFatal) {
  const HotEntry big_axis[] = {{ADD_PATH, 0x8000'0000'0000'0000ULL, first_jet}};
  const HotEntry big_pair[] = {{BIG_PAIR_PATH, 1, first_jet}};
  for (std::span<const HotEntry> rows :
       {std::span<const HotEntry>(big_axis), std::span<const HotEntry>(big_pair)}) {
    try {
      Hot::init(context.stack, rows);
      ADD_FAILURE() << "no panic";
    } catch (const Panic& panic) {
      EXPECT_EQ(panic.message(), "Number is greater than DIRECT_MAX");
    }
  }
}

// Built inside a pushed frame, the rows still lie in the current frame after that frame is popped,
// so they survive it.
TEST_F(HotTest, PreserveMovesTheRowsIntoTheFrameBelow) {
  context.stack.frame_push(0);
  Hot hot = Hot::init(context.stack, ADD_ROWS);
  preserve(hot, context.stack);
  context.stack.frame_pop();
  ASSERT_NE(hot.head, nullptr);
  EXPECT_EQ(hot.head->jet, second_jet);
  EXPECT_TRUE(context.stack.is_in_frame(hot.head));
  EXPECT_TRUE(context.stack.is_in_frame(hot.head->next));
  EXPECT_TRUE(equal(hot.head->next->path, T(0x646461, 0x656e6f, root(), 0)));
}

}  // namespace
}  // namespace vm::jets::hot
