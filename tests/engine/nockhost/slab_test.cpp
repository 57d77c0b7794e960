/*
 * Tests NounSlab, an allocator that hands out nouns from a growing list of buffers, and copying
 * between it and a NockStack. Buffer sizes step up by index, and a noun larger than the first
 * buffer skips ahead, leaving a placeholder entry behind. Copies in either direction keep sharing
 * and cached mugs, handle million-deep nouns, and leave the source words as they were. Copying
 * back to the stack consumes the slab. Slab-side mug and equality are checked against the stack
 * versions, and set_root accepts only direct atoms or nouns inside the slab.
 */
#include "nockhost/noun/slab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vm/mug.h"
#include "vm/unifying_equality.h"

namespace nockhost::noun::slab {
namespace {

using vm::mem::NockStack;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::IndirectAtom;

struct SlabTest : ::testing::Test {
  // Each test gets its own stack, used to build sources and to receive copies back from slabs.
  NockStack stack{uint64_t{1} << 25, 0};

  // Compares through the VM's unifying equality, which takes the nouns by address, so the
  // parameters are passed rather than the caller's own values.
  bool equal(Noun a, Noun b) { return vm::unifying_equality::unifying_equality(stack, &a, &b); }
  // [n-1 [n-2 ... [0 0]]]: deep enough to overflow any native recursion.
  template <class Allocator>
  static Noun deep_list(Allocator& allocator, uint64_t n) {
    Noun list = D(0);
    // Consing i onto the list built so far puts n-1 in the outermost head, as the comment above
    // shows.
    for (uint64_t i = 0; i < n; ++i) list = Cell::new_(allocator, D(i), list);
    return list;
  }
};

// Each index covers four times the words of the one before: up to 512 words is index 0, up to
// 2,048 index 1, up to 8,192 index 2, so 513, 2,049 and 8,193 are the first sizes to move up.
TEST(SlabIndex, SmallestIndexHoldingTheWords) {
  const struct {
    uint64_t words;
    uint64_t index;
  } cases[] = {{1, 0}, {512, 0}, {513, 1}, {2048, 1}, {2049, 2}, {8192, 2}, {8193, 3}};
  for (const auto& c : cases) EXPECT_EQ(min_idx_for_size(c.words), c.index) << c.words;
}

TEST(SlabAllocation, LargeAtomSkipsAheadAndCellsFollowInItsBuffer) {
  NounSlab slab;
  // 600 data words need index 1, so index 0 gets only a placeholder entry of one byte with
  // alignment one, and the real buffer holds 2,048 words of eight bytes.
  IndirectAtom::new_zeroed(slab, 600);
  ASSERT_EQ(slab.entries().size(), 2u);
  EXPECT_TRUE(slab.entries()[0].is_placeholder());
  EXPECT_EQ(slab.entries()[0].alignment, 1u);
  EXPECT_EQ(slab.entries()[0].size, 1u);
  EXPECT_EQ(slab.entries()[1].size, 2048u * 8);
  EXPECT_EQ(slab.entries()[1].alignment, 8u);

  // 602 words used: 482 cells still fit in the 2,048-word buffer.
  for (int i = 0; i < 482; ++i) Cell::new_(slab, D(1), D(2));
  // At three words a cell, 602 + 482 × 3 = 2,048, so the buffer is now exactly full and no entry
  // was added.
  EXPECT_EQ(slab.entries().size(), 2u);
  // One more cell overruns the buffer and opens index 2, of 8,192 words.
  Cell::new_(slab, D(1), D(2));
  ASSERT_EQ(slab.entries().size(), 3u);
  EXPECT_EQ(slab.entries()[2].size, 8192u * 8);
}

TEST_F(SlabTest, CopyingADirectAtomAllocatesNothing) {
  NounSlab slab;
  // A direct atom is its own copy: no buffer is made, and it still becomes the root.
  EXPECT_TRUE(slab.copy_into(D(42)).is_same(D(42)));
  EXPECT_TRUE(slab.entries().empty());
  EXPECT_TRUE(slab.root().is_same(D(42)));
}

TEST_F(SlabTest, CopiesKeepSharingAndMugsBothWays) {
  const Noun shared = Cell::new_(stack, D(1), IndirectAtom::new_from_u64(stack, 1ULL << 63));
  const Noun source = Cell::new_(stack, shared, shared);
  // Caches the source's mug so the checks below can see whether copies carry it over.
  vm::mug::mug_u32(stack, source);

  NounSlab slab;
  const Cell copied = slab.copy_into(source).as_cell_unchecked();
  // Both halves point at one source cell, so the copy must make one cell and point at it twice.
  EXPECT_TRUE(copied.head().is_same(copied.tail()));
  EXPECT_TRUE(slab.contains(copied.head().as_cell_unchecked().to_raw_pointer()));
  EXPECT_EQ(copied.as_noun().as_allocated_unchecked().cached_mug(), vm::mug::get_mug(source));

  // Copying back consumes the slab, leaving it with no entries.
  const Cell back = std::move(slab).copy_to_stack(stack).as_cell_unchecked();
  EXPECT_TRUE(slab.entries().empty());
  EXPECT_TRUE(back.head().is_same(back.tail()));
  EXPECT_TRUE(stack.is_in_stack(back.head().as_cell_unchecked().to_raw_pointer()));
  EXPECT_EQ(back.as_noun().as_allocated_unchecked().cached_mug(), vm::mug::get_mug(source));
  EXPECT_TRUE(equal(back, source));
}

// A list this deep would overflow native recursion, so both copies and slab_mug must walk it
// without it.
TEST_F(SlabTest, CopiesAMillionDeepNounBothWays) {
  constexpr uint64_t depth = 1'000'000;
  const Noun source = deep_list(stack, depth);
  NounSlab slab;
  slab.copy_into(source);
  EXPECT_EQ(slab_mug(slab.root()), vm::mug::mug_u32(stack, source));
  const Noun back = std::move(slab).copy_to_stack(stack);
  EXPECT_TRUE(equal(back, source));
}

// The copy must have the source's shape word for word: one copy per source
// allocation, each source allocation always reached as the same copy, equal
// atoms and mugs. The source must be left exactly as it was, although the
// walk writes forwarding words into it.
TEST_F(SlabTest, CopyIntoKeepsTheShapeAndLeavesTheSourceAsItWas) {
  // Shared cells and atoms at several depths, a long list of shared heads,
  // and some cached mugs.
  const Noun big = IndirectAtom::new_from_u64(stack, 1ULL << 63);
  const Noun pair = Cell::new_(stack, big, D(5));
  vm::mug::mug_u32(stack, pair);
  Noun list = D(0);
  for (uint64_t i = 0; i < 10'000; ++i) list = Cell::new_(stack, i % 3 == 0 ? pair : Noun(D(i)), list);
  const Noun deep = deep_list(stack, 100'000);
  const Noun source = Cell::new_tuple(stack, {pair, list, big, deep, pair, Cell::new_(stack, list, deep)});
  // Snapshot of every word in the current frame, taken before the copy, to show that the
  // forwarding words written during the walk are undone.
  const auto [low, high] = stack.frame_region();
  const std::vector<uint64_t> before(low, high);

  NounSlab into_slab;
  const Noun from_stack = into_slab.copy_into(source);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), low));
  NounSlab slab_to_slab;
  // Copying the slab's own copy into a second slab checks the slab-to-slab path with the same walk
  // below.
  const Noun from_slab = slab_to_slab.copy_into(from_stack);

  for (const Noun copy : {from_stack, from_slab}) {
    // copy_of maps each source allocation to its copy; copies collects the copies, so two sources
    // landing on one copy fail.
    std::unordered_map<uint64_t, uint64_t> copy_of;
    std::unordered_set<uint64_t> copies;
    std::vector<std::pair<Noun, Noun>> work{{source, copy}};
    while (!work.empty()) {
      const auto [original, copied] = work.back();
      work.pop_back();
      if (original.is_direct()) {
        ASSERT_TRUE(copied.is_same(original));
        continue;
      }
      ASSERT_EQ(copied.is_cell(), original.is_cell());
      // A source seen before must map to the same copy again, and its children are not walked a
      // second time.
      const auto [known, added] = copy_of.try_emplace(original.raw(), copied.raw());
      ASSERT_EQ(known->second, copied.raw());
      if (!added) continue;
      ASSERT_TRUE(copies.insert(copied.raw()).second) << "two source nouns share one copy";
      // Whatever mug the source has cached must be cached on its copy too.
      EXPECT_EQ(copied.as_allocated_unchecked().cached_mug(), original.as_allocated_unchecked().cached_mug());
      if (original.is_indirect()) {
        ASSERT_TRUE(std::ranges::equal(copied.as_indirect_unchecked().as_slice(),
                                       original.as_indirect_unchecked().as_slice()));
        continue;
      }
      work.push_back({original.as_cell_unchecked().head(), copied.as_cell_unchecked().head()});
      work.push_back({original.as_cell_unchecked().tail(), copied.as_cell_unchecked().tail()});
    }
  }
}

TEST_F(SlabTest, MovesToAnotherThread) {
  NounSlab slab;
  slab.copy_into(Cell::new_tuple(stack, {D(1), D(2), D(3)}));
  Noun copied;
  // The slab is moved into the lambda's capture, so the thread owns it and consumes it when
  // copying onto the test's stack; join comes before the result is read.
  std::thread other([&, moved = std::move(slab)]() mutable {
    copied = std::move(moved).copy_to_stack(stack);
  });
  other.join();
  EXPECT_TRUE(equal(copied, Cell::new_tuple(stack, {D(1), D(2), D(3)})));
}

TEST_F(SlabTest, MugMatchesTheStackMugAndIsCached) {
  NounSlab slab;
  const Noun pair = Cell::new_(slab, D(1), D(2));
  // slab_mug must match the stack's mug of an equal cell and then stores it on the cell, so the
  // second call reads the cached value.
  const uint32_t mug = slab_mug(pair);
  EXPECT_EQ(mug, vm::mug::mug_u32(stack, Cell::new_(stack, D(1), D(2))));
  EXPECT_EQ(pair.as_allocated_unchecked().cached_mug(), mug);
  EXPECT_EQ(slab_mug(pair), mug);
  // A direct atom gets the plain atom mug.
  EXPECT_EQ(slab_mug(D(7)), vm::mug::calc_atom_mug_u32(D(7)));
}

TEST_F(SlabTest, EqualityIsStructural) {
  NounSlab slab;
  const Noun big = IndirectAtom::new_from_u64(slab, 1ULL << 63);
  // a and b share no allocations, not even the big atom, so a true result must come from comparing
  // contents.
  const Noun a = Cell::new_tuple(slab, {D(1), big, Cell::new_(slab, D(2), D(3))});
  const Noun b = Cell::new_tuple(slab, {D(1), IndirectAtom::new_from_u64(slab, 1ULL << 63),
                                        Cell::new_(slab, D(2), D(3))});
  EXPECT_TRUE(slab_noun_equality(a, b));
  EXPECT_FALSE(slab_noun_equality(Cell::new_(slab, D(1), D(2)), Cell::new_(slab, D(1), D(3))));
  EXPECT_FALSE(slab_noun_equality(big, Cell::new_(slab, D(1), D(2))));
  // Atoms differing only in their lowest bit: 2^63 and 2^63 + 1.
  EXPECT_FALSE(slab_noun_equality(big, IndirectAtom::new_from_u64(slab, (1ULL << 63) + 1)));
}

TEST_F(SlabTest, EqualityOfAMillionDeepNoun) {
  NounSlab slab;
  // Two separately built lists a million deep, compared without native recursion.
  EXPECT_TRUE(slab_noun_equality(deep_list(slab, 1'000'000), deep_list(slab, 1'000'000)));
}

TEST_F(SlabTest, RootMustLieInTheSlab) {
  NounSlab slab;
  slab.set_root(D(42));
  EXPECT_TRUE(slab.root().is_same(D(42)));
  try {
    // A cell from the stack lies outside the slab, so set_root panics with this message instead of
    // accepting it.
    slab.set_root(Cell::new_(stack, D(1), D(2)));
    FAIL() << "a stack cell became the root";
  } catch (const vm::Panic& panic) {
    EXPECT_EQ(panic.message(), "Set root of NounSlab to noun from outside slab");
  }
  const Noun inside = Cell::new_(slab, D(1), D(2));
  slab.set_root(inside);
  EXPECT_TRUE(slab.root().is_same(inside));
}

}  // namespace
}  // namespace nockhost::noun::slab
