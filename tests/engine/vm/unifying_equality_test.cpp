/*
 * Tests `unifying_equality`, which compares two nouns and, wherever it finds equal subtrees,
 * rewrites the references so both sides share one copy. When the copies are in different frames it
 * keeps the one in the older frame; within one frame it keeps the lower address. The fixture's
 * `equal` passes the nouns by pointer so the call can overwrite them. The tests also check unequal
 * kinds, the cached-mug shortcut, very deep trees, nouns from a foreign stack and the
 * `senior_pointer_first` helper.
 */
#include "vm/unifying_equality.h"

#include <gtest/gtest.h>

#include "vm/mug.h"

namespace vm::unifying_equality {
namespace {

using mem::NockStack;
using noun::Cell;
using noun::D;
using noun::IndirectAtom;

constexpr uint64_t TWO_63 = uint64_t{1} << 63;

struct UnifyingEqualityTest : ::testing::Test {
  NockStack stack{1 << 22, 0};
  // Setting bit 63 makes each value an `IndirectAtom` on the stack, so there is a copy that
  // unification can redirect.
  Noun big(uint64_t low) { return IndirectAtom::new_from_u64(stack, TWO_63 | low); }
  bool equal(Noun& a, Noun& b) { return unifying_equality(stack, &a, &b); }
};

TEST_F(UnifyingEqualityTest, DirectAtomsCompareByWord) {
  // Direct atoms are compared by value and must not change the stack offset.
  const uint64_t stack_before = stack.stack_offset();
  Noun a = D(5), b = D(5), c = D(6);
  EXPECT_TRUE(equal(a, b));
  EXPECT_FALSE(equal(a, c));
  EXPECT_EQ(stack.stack_offset(), stack_before);
}

// Both copies live in one frame, so both references end up at the copy with the lower raw address.
TEST_F(UnifyingEqualityTest, EqualAtomsInOneFrameShareTheLowerCopy) {
  Noun first = big(9);
  Noun second = big(9);
  const Noun lower = first.raw() < second.raw() ? first : second;
  EXPECT_TRUE(equal(first, second));
  EXPECT_TRUE(first.is_same(lower));
  EXPECT_TRUE(second.is_same(lower));
}

// The young copy sits in a pushed frame, and the test runs with it both first and second. Both
// references must end up at `old`, and `old` itself must be unchanged, so popping the frame leaves
// nothing pointing into it.
TEST_F(UnifyingEqualityTest, YoungCopyIsRedirectedToTheOlderFrame) {
  const Noun old = Cell::new_(stack, big(1), D(2));
  const std::string old_text = noun::debug_string(old);
  for (const bool older_first : {true, false}) {
    stack.frame_push(0);
    Noun a = old;
    Noun b = Cell::new_(stack, big(1), D(2));
    Noun& young = older_first ? b : a;
    Noun& senior = older_first ? a : b;
    EXPECT_TRUE(equal(a, b));
    EXPECT_TRUE(young.is_same(old));
    EXPECT_TRUE(senior.is_same(old));
    EXPECT_EQ(noun::debug_string(old), old_text);
    stack.frame_pop();
  }
}

// The tails differ, yet the heads that were already found equal stay unified.
TEST_F(UnifyingEqualityTest, UnequalCellsKeepWhatWasUnified) {
  Noun head_a = big(4);
  Noun a = Cell::new_(stack, head_a, D(2));
  Noun b = Cell::new_(stack, big(4), D(3));
  EXPECT_FALSE(equal(a, b));
  EXPECT_TRUE(a.as_cell_unchecked().head().is_same(b.as_cell_unchecked().head()));
  EXPECT_EQ(stack.frame_offset(), 3u);
}

TEST_F(UnifyingEqualityTest, UnequalKinds) {
  struct Case {
    Noun a, b;
  };
  const Case cases[] = {
      {D(5), big(5)},
      {big(5), Cell::new_(stack, D(1), D(2))},
      {Cell::new_(stack, D(1), D(2)), big(5)},
      {big(5), IndirectAtom::new_zeroed(stack, 2).first},
      {Cell::new_(stack, D(1), D(2)), Cell::new_(stack, D(1), Cell::new_(stack, D(2), D(3)))},
  };
  // Covers a direct against an indirect atom, an atom against a cell in both orders, indirect
  // atoms of different sizes, and cells of different shapes. Each noun is printed if the check
  // fails.
  for (Case c : cases) EXPECT_FALSE(equal(c.a, c.b)) << c.a << " " << c.b;
}

// `mug_u32` caches a mug on each cell. After `frame_push` and `preserve` the stack is in its
// cleanup phase, so the unequal answer has to come from the different cached mugs alone.
TEST_F(UnifyingEqualityTest, DifferentCachedMugsAnswerWithoutAFrame) {
  Noun a = Cell::new_(stack, D(1), D(2));
  Noun b = Cell::new_(stack, D(1), D(3));
  mug::mug_u32(stack, a);
  mug::mug_u32(stack, b);
  stack.frame_push(0);
  Noun keep = D(0);
  mem::preserve(keep, stack);
  // In the cleanup phase a frame push would be fatal.
  EXPECT_FALSE(equal(a, b));
}

// Two lists of 100,000 cells built from equal values end up as the same noun, not merely equal
// ones.
TEST_F(UnifyingEqualityTest, DeepEqualTreesUnifyWholly) {
  Noun a = D(0), b = D(0);
  for (int i = 0; i < 100'000; ++i) {
    a = Cell::new_(stack, big(i), a);
    b = Cell::new_(stack, big(i), b);
  }
  EXPECT_TRUE(equal(a, b));
  EXPECT_TRUE(a.is_same(b));
}

// An atom allocated on a second `NockStack` must make the call panic with the exact message
// checked below.
TEST_F(UnifyingEqualityTest, NounsOffTheStackAreFatal) {
  NockStack other(1 << 10, 0);
  Noun here = big(1);
  Noun there = IndirectAtom::new_from_u64(other, TWO_63 | 1);
  try {
    equal(here, there);
    FAIL() << "expected a panic";
  } catch (const Panic& e) {
    EXPECT_EQ(e.message(), "unifying_equality: noun outside the NockStack");
  }
}

// Three allocations span two frames. Within a frame the later allocation is expected as the
// result; across frames the pointer in the newer frame is expected. Each case is run in both
// argument orders, so the result must not depend on order.
TEST_F(UnifyingEqualityTest, SeniorPointerFirstNamesTheJunior) {
  const uint64_t* bottom_high = stack.raw_alloc(1);
  const uint64_t* bottom_low = stack.raw_alloc(1);
  stack.frame_push(0);
  const uint64_t* east_low = stack.raw_alloc(1);
  const uint64_t* east_high = stack.raw_alloc(1);
  stack.frame_push(1);
  const uint64_t* top = stack.raw_alloc(1);
  struct Case {
    const uint64_t *a, *b, *junior;
  };
  const Case cases[] = {
      {bottom_high, bottom_low, bottom_high}, {bottom_low, east_high, east_high},
      {east_low, east_high, east_high},       {top, bottom_low, top},
      {east_low, top, top},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(senior_pointer_first(stack, c.a, c.b), c.junior);
    EXPECT_EQ(senior_pointer_first(stack, c.b, c.a), c.junior);
  }
}

}  // namespace
}  // namespace vm::unifying_equality
