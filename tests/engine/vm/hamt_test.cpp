/*
 * Tests the persistent hash trie keyed by nouns. Keys are routed by their 31-bit mug, five bits
 * per level, so levels 0 to 5 use 30 bits, and keys that agree on all 30 share a bucket leaf at
 * level 5. Keys are compared by noun equality. Inserts copy only the path they touch and leave
 * older tries intact. Helpers search for small atoms with chosen mug relations and inspect stems
 * directly; the later tests check preserve across frames and the panics on hand-built malformed
 * tries.
 */
#include "vm/hamt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/mug.h"
#include "vm/unifying_equality.h"

namespace vm::hamt {
namespace {

using noun::Cell;
using noun::D;
using noun::IndirectAtom;

// Setting bit 63 puts the value out of direct-atom range, so big gives an indirect atom key.
constexpr uint64_t TWO_63 = uint64_t{1} << 63;
// Six 5-bit chunks, one per level 0 to 5.
constexpr uint32_t LOW_30_BITS = (uint32_t{1} << 30) - 1;
constexpr uint32_t MUG_BITS = 0x7fff'ffff;

// Matches a call that panics with exactly this message.
auto panics_with(const std::string& message) {
  return ::testing::ThrowsMessage<Panic>(
      ::testing::StartsWith("Panicked with " + message + " at "));
}

uint32_t atom_mug(uint64_t value) { return mug::calc_atom_mug_u32(D(value)); }

// The first two small atoms (by search from 1) whose mugs agree on `same` and
// differ somewhere in `differ`: a fixed answer, since mugs are a fixed hash.
std::pair<uint64_t, uint64_t> atoms_with_mugs(uint32_t same, uint32_t differ) {
  std::unordered_map<uint32_t, uint64_t> seen;
  for (uint64_t value = 1;; ++value) {
    const uint32_t mug = atom_mug(value);
    const auto [it, fresh] = seen.try_emplace(mug & same, value);
    if (!fresh && ((atom_mug(it->second) ^ mug) & differ) != 0) return {it->second, value};
  }
}

// Level l reads mug bits 5l to 5l+4; for example, mug 35 (0b100011) gives 3 at level 0 and 1 at
// level 1.
uint32_t chunk(uint32_t mug, uint32_t level) { return (mug >> (5 * level)) & 31; }

struct HamtTest : ::testing::Test {
  NockStack stack{1 << 24, 0};
  Noun big(uint64_t low) { return IndirectAtom::new_from_u64(stack, TWO_63 | low); }
  bool equal(Noun a, Noun b) { return unifying_equality::unifying_equality(stack, &a, &b); }
  std::optional<Noun> lookup(Hamt<Noun> hamt, Noun key) { return hamt.lookup(stack, &key); }
  Hamt<Noun> insert(Hamt<Noun> hamt, Noun key, Noun value) {
    return hamt.insert(stack, &key, value);
  }
  bool maps(Hamt<Noun> hamt, Noun key, Noun value) {
    const auto found = lookup(hamt, key);
    return found && equal(*found, value);
  }
  // One span per leaf, in the order the iterator gives them.
  template <class T>
  std::vector<std::span<const Pair<T>>> leaves(Hamt<T> hamt) {
    std::vector<std::span<const Pair<T>>> result;
    HamtIter<T> iter(hamt);
    while (const auto leaf = iter.next()) result.push_back(*leaf);
    return result;
  }
};

TEST_F(HamtTest, EmptyTrieFindsNothing) {
  const Hamt<Noun> hamt = Hamt<Noun>::new_(stack);
  // Checks a direct atom, an indirect atom and a cell.
  for (const Noun key : {Noun(D(0)), Noun(D(42)), big(7), Noun(Cell::new_(stack, D(1), D(2)))}) {
    EXPECT_FALSE(lookup(hamt, key).has_value()) << key;
  }
}

// The three key cells are built separately, so only structural equality can match them; the second
// insert replaces the value rather than adding a pair.
TEST_F(HamtTest, EqualKeysFromDifferentCopiesShareOneEntry) {
  Hamt<Noun> hamt = Hamt<Noun>::new_(stack);
  hamt = insert(hamt, Cell::new_(stack, big(1), D(2)), D(10));
  hamt = insert(hamt, Cell::new_(stack, big(1), D(2)), D(20));
  EXPECT_TRUE(maps(hamt, Cell::new_(stack, big(1), D(2)), D(20)));
  EXPECT_FALSE(lookup(hamt, Cell::new_(stack, big(1), D(3))).has_value());
}

// a and b share all the routing bits and so land in one bucket; re-inserting a replaces its value
// and leaves b's untouched.
TEST_F(HamtTest, KeysAgreeingOnThirtyMugBitsShareTheBucket) {
  const auto [a, b] = atoms_with_mugs(LOW_30_BITS, MUG_BITS);
  Hamt<Noun> hamt = Hamt<Noun>::new_(stack);
  hamt = insert(hamt, D(a), D(1));
  hamt = insert(hamt, D(b), D(2));
  hamt = insert(hamt, D(a), D(3));
  EXPECT_TRUE(maps(hamt, D(a), D(3)));
  EXPECT_TRUE(maps(hamt, D(b), D(2)));
}

// Odd ids become indirect atoms and even ids cells, and the model keeps the last value per id.
// Every id from 0 to 999 is checked, including those never inserted.
TEST_F(HamtTest, ManyKeysAgreeWithAReferenceMap) {
  Hamt<Noun> hamt = Hamt<Noun>::new_(stack);
  std::map<uint64_t, uint64_t> model;
  std::mt19937_64 random(7);
  for (int i = 0; i < 3000; ++i) {
    const uint64_t id = random() % 1000;
    const Noun key = id % 2 ? Noun(big(id)) : Noun(Cell::new_(stack, D(id), D(0)));
    hamt = insert(hamt, key, D(i));
    model[id] = i;
  }
  for (uint64_t id = 0; id < 1000; ++id) {
    const Noun key = id % 2 ? Noun(big(id)) : Noun(Cell::new_(stack, D(id), D(0)));
    const auto found = lookup(hamt, key);
    ASSERT_EQ(found.has_value(), model.contains(id)) << id;
    if (found) {
      EXPECT_TRUE(equal(*found, D(model[id]))) << id;
    }
  }
}

// A default-constructed handle acts as an empty trie for lookup, iteration and insert.
TEST_F(HamtTest, NullHandleReadsAsEmpty) {
  Noun key = D(5);
  EXPECT_FALSE(Hamt<Noun>().lookup(stack, &key).has_value());
  EXPECT_TRUE(leaves(Hamt<Noun>()).empty());
  EXPECT_TRUE(maps(Hamt<Noun>().insert(stack, &key, D(6)), D(5), D(6)));
}

TEST_F(HamtTest, EmptyTrieIsABareRootRecord) {
  const Hamt<Noun> empty = Hamt<Noun>::new_(stack);
  EXPECT_EQ(empty.root()->bitmap, 0u);
  EXPECT_EQ(empty.root()->typemap, 0u);
  EXPECT_EQ(empty.root()->buffer, nullptr);
  EXPECT_TRUE(leaves(empty).empty());
}

// first still maps to 1 after second is made from it, and second holds one pair, not two.
TEST_F(HamtTest, ReinsertReplacesTheValueAndKeepsTheOlderTrie) {
  Noun key = big(3);
  const Hamt<Noun> first = Hamt<Noun>::new_(stack).insert(stack, &key, D(1));
  Noun again = big(3);
  const Hamt<Noun> second = first.insert(stack, &again, D(2));
  EXPECT_TRUE(maps(first, big(3), D(1)));
  EXPECT_TRUE(maps(second, big(3), D(2)));
  const auto pairs = leaves(second);
  ASSERT_EQ(pairs.size(), 1u);
  ASSERT_EQ(pairs[0].size(), 1u);
  EXPECT_TRUE(equal(pairs[0][0].value, D(2)));
}

// Allocation grows downward here, so before minus after is the number of words this one insert
// allocated.
TEST_F(HamtTest, InsertCopiesOnlyThePath) {
  Hamt<Noun> hamt = Hamt<Noun>::new_(stack);
  for (uint64_t i = 0; i < 200; ++i) {
    Noun key = D(i);
    hamt = hamt.insert(stack, &key, D(i));
  }
  const uint64_t before = stack.alloc_offset();
  Noun key = D(1000);
  hamt.insert(stack, &key, D(0));
  // Root record, at most six arrays of at most 32 entries, one pair.
  EXPECT_LE(before - stack.alloc_offset(), 2u + 6 * 32 * 2 + 2);
}

// Follows the mug's chunks from the root to the leaf, returning its level.
uint32_t leaf_level(Hamt<Noun> hamt, uint32_t mug, Leaf* leaf) {
  const Stem* stem = hamt.root();
  for (uint32_t level = 0;; ++level) {
    const uint32_t bit = uint32_t{1} << chunk(mug, level);
    const Entry& entry = stem->buffer[std::popcount(stem->bitmap & (bit - 1))];
    if ((stem->typemap & bit) == 0) {
      *leaf = entry.leaf;
      return level;
    }
    stem = &entry.stem;
  }
}

// The collision goes down all the levels to a level-5 bucket holding both pairs, and the iterator
// reports it as a single leaf of two.
TEST_F(HamtTest, ThirtyBitMugCollisionEndsInOneLevelFiveLeaf) {
  const auto [a, b] = atoms_with_mugs(LOW_30_BITS, MUG_BITS);
  Noun key_a = D(a), key_b = D(b);
  const Hamt<Noun> hamt =
      Hamt<Noun>::new_(stack).insert(stack, &key_a, D(1)).insert(stack, &key_b, D(2));
  Leaf leaf;
  EXPECT_EQ(leaf_level(hamt, atom_mug(a), &leaf), 5u);
  EXPECT_EQ(leaf.len, 2u);
  EXPECT_TRUE(maps(hamt, D(a), D(1)));
  EXPECT_TRUE(maps(hamt, D(b), D(2)));
  const auto pairs = leaves(hamt);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].size(), 2u);
}

// The keys agree on every mug bit except bits 5 to 9, so the root has one slot, which is a stem,
// and that stem has two leaf slots.
TEST_F(HamtTest, MugsDifferingInTheSecondChunkSplitAtLevelOne) {
  const uint32_t second_chunk = 31u << 5;
  const auto [a, b] = atoms_with_mugs(MUG_BITS & ~second_chunk, second_chunk);
  Noun key_a = D(a), key_b = D(b);
  const Hamt<Noun> hamt =
      Hamt<Noun>::new_(stack).insert(stack, &key_a, D(1)).insert(stack, &key_b, D(2));
  const Stem& root = *hamt.root();
  const uint32_t shared = uint32_t{1} << chunk(atom_mug(a), 0);
  EXPECT_EQ(root.bitmap, shared);
  EXPECT_EQ(root.typemap, shared);
  // buffer[0], because the root has only the one entry.
  const Stem& child = root.buffer[0].stem;
  EXPECT_EQ(child.bitmap,
            (uint32_t{1} << chunk(atom_mug(a), 1)) | (uint32_t{1} << chunk(atom_mug(b), 1)));
  EXPECT_EQ(child.typemap, 0u);
  EXPECT_TRUE(maps(hamt, D(a), D(1)));
  EXPECT_TRUE(maps(hamt, D(b), D(2)));
}

// All 300 slices must hold one pair each, so these keys produce no bucket collisions; the sorted
// chunk sequences then fix the expected order.
TEST_F(HamtTest, IteratorGivesEachLeafOnceInSlotOrder) {
  Hamt<Noun> hamt = Hamt<Noun>::new_(stack);
  std::vector<uint64_t> keys;
  for (uint64_t i = 0; i < 300; ++i) {
    Noun key = D(i * 7919);
    hamt = hamt.insert(stack, &key, D(i));
    keys.push_back(i * 7919);
  }
  // Slot order, depth first, is the order of the mugs' chunk sequences.
  const auto chunks = [](uint64_t key) {
    std::vector<uint32_t> path;
    for (uint32_t level = 0; level <= MAX_LEVEL; ++level)
      path.push_back(chunk(atom_mug(key), level));
    return path;
  };
  std::ranges::sort(keys, {}, chunks);
  const auto slices = leaves(hamt);
  ASSERT_EQ(slices.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(slices[i].size(), 1u);
    EXPECT_TRUE(equal(slices[i][0].key, D(keys[i]))) << i;
  }
}

// The trie lives below the pushed frame, so preserve has nothing to copy: the previous allocation
// pointer and the root stay the same.
TEST_F(HamtTest, PreserveOfAnOlderTrieCopiesNothing) {
  Noun key = Cell::new_(stack, big(1), D(2));
  const Hamt<Noun> hamt = Hamt<Noun>::new_(stack).insert(stack, &key, big(3));
  stack.frame_push(0);
  stack.enter_cleanup_phase();
  const uint64_t* previous_alloc = stack.prev_alloc_pointer();
  Hamt<Noun> kept = hamt;
  preserve(kept, stack);
  EXPECT_EQ(stack.prev_alloc_pointer(), previous_alloc);
  EXPECT_EQ(kept.root(), hamt.root());
  stack.frame_pop();
}

// 50 keys are inserted in the outer frame and one more inside the pushed frame. The drop in the
// previous frame's allocation pointer during preserve counts the words copied out.
TEST_F(HamtTest, PreservedTrieSurvivesItsFrameAndSharesOlderNodes) {
  Hamt<Noun> hamt = Hamt<Noun>::new_(stack);
  for (uint64_t i = 0; i < 50; ++i) {
    Noun key = D(i);
    hamt = hamt.insert(stack, &key, D(i));
  }
  const Hamt<Noun> older = hamt;
  stack.frame_push(0);
  Noun key = Cell::new_(stack, big(5), D(6));
  hamt = hamt.insert(stack, &key, Cell::new_(stack, D(7), big(8)));
  const uint64_t* previous_alloc = stack.prev_alloc_pointer();
  preserve(hamt, stack);
  const auto copied = static_cast<uint64_t>(previous_alloc - stack.prev_alloc_pointer());
  stack.frame_pop();
  // The new path (at most six arrays of 32) and the new pair with its nouns,
  // never the 50 older leaves' pairs shared with `older`.
  EXPECT_LE(copied, 2u + 6 * 32 * 2 + 2 + 3 + 3 + 3 + 3);
  EXPECT_TRUE(maps(hamt, Cell::new_(stack, big(5), D(6)), Cell::new_(stack, D(7), big(8))));
  for (uint64_t i = 0; i < 50; ++i) EXPECT_TRUE(maps(hamt, D(i), D(i))) << i;
  Noun absent = Cell::new_(stack, big(5), D(6));
  // The older handle, taken before the push, still lacks the key added in the frame.
  EXPECT_FALSE(older.lookup(stack, &absent).has_value());
}

// A trie whose values are tries: values are preserved by their own rule.
TEST_F(HamtTest, NestedTrieValuesArePreserved) {
  stack.frame_push(0);
  Noun inner_key = big(1);
  const Hamt<Noun> inner = Hamt<Noun>::new_(stack).insert(stack, &inner_key, big(2));
  Noun outer_key = D(9);
  Hamt<Hamt<Noun>> outer = Hamt<Hamt<Noun>>::new_(stack).insert(stack, &outer_key, inner);
  preserve(outer, stack);
  stack.frame_pop();
  stack.frame_push(0);  // reuses the popped words, overwriting any stale node
  for (int i = 0; i < 64; ++i) Cell::new_(stack, D(0), D(0));
  outer_key = D(9);
  const auto found = outer.lookup(stack, &outer_key);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(maps(*found, big(1), big(2)));
  stack.frame_pop();
}

// Keys of three kinds, built afresh from an id in whichever frame is current.
Noun key_for(NockStack& stack, uint64_t id) {
  switch (id % 3) {
    case 0:
      return D(id);
    case 1:
      return IndirectAtom::new_from_u64(stack, TWO_63 | id);
    default:
      return Cell::new_(stack, D(id), Cell::new_(stack, D(id + 1), D(0)));
  }
}

// Each round pushes 1 to 3 frames, inserts 60 random keys in each, then preserves and pops one
// frame at a time. Both the current trie and the trie from before the round are checked against
// their models.
TEST_F(HamtTest, RandomInsertsAcrossFramesMatchAReferenceMap) {
  std::mt19937_64 random(2024);
  Hamt<Noun> hamt = Hamt<Noun>::new_(stack);
  std::map<uint64_t, uint64_t> model;
  // Counting the pairs across all leaves also catches duplicate entries that lookups alone would
  // miss.
  const auto check = [&](Hamt<Noun> trie, const std::map<uint64_t, uint64_t>& expected) {
    for (uint64_t id = 0; id < 600; ++id) {
      Noun key = key_for(stack, id);
      const auto found = trie.lookup(stack, &key);
      ASSERT_EQ(found.has_value(), expected.contains(id)) << id;
      if (found) {
        ASSERT_TRUE(equal(*found, Cell::new_(stack, D(id), D(expected.at(id))))) << id;
      }
    }
    size_t pairs = 0;
    for (const auto leaf : leaves(trie)) pairs += leaf.size();
    ASSERT_EQ(pairs, expected.size());
  };
  for (int round = 0; round < 30; ++round) {
    const Hamt<Noun> before = hamt;
    const std::map<uint64_t, uint64_t> model_before = model;
    const int depth = 1 + static_cast<int>(random() % 3);
    for (int level = 0; level < depth; ++level) {
      stack.frame_push(0);
      for (int i = 0; i < 60; ++i) {
        const uint64_t id = random() % 600;
        const uint64_t value = random() % 1000;
        Noun key = key_for(stack, id);
        hamt = hamt.insert(stack, &key, Cell::new_(stack, D(id), D(value)));
        model[id] = value;
      }
    }
    // Each preserve moves the trie down one frame before that frame is popped.
    for (int level = 0; level < depth; ++level) {
      preserve(hamt, stack);
      stack.frame_pop();
    }
    // Overwrite the popped words so that a missed copy cannot pass by luck.
    stack.frame_push(0);
    for (int i = 0; i < 4000; ++i) Cell::new_(stack, D(0xdead), D(0xbeef));
    stack.frame_pop();
    ASSERT_NO_FATAL_FAILURE(check(hamt, model));
    ASSERT_NO_FATAL_FAILURE(check(before, model_before));
  }
}

// A chain of seven stems, one more than routing can make.
Stem* seven_stem_chain(NockStack& stack) {
  auto* entries = reinterpret_cast<Entry*>(stack.raw_alloc(2 * 7));
  auto* pair = reinterpret_cast<RawPair*>(stack.raw_alloc(2));
  *pair = {D(1), 1};
  for (int i = 0; i < 6; ++i) entries[i].stem = {1, 1, &entries[i + 1]};
  entries[6].leaf = {1, pair};
  auto* root = reinterpret_cast<Stem*>(stack.raw_alloc(2));
  *root = {1, 1, entries};
  return root;
}

// Both the iterator and preserve check the depth, and each stops at the seventh stem.
TEST_F(HamtTest, WalkingASeventhLevelIsFatal) {
  stack.frame_push(0);
  Hamt<uint64_t> deep = Hamt<uint64_t>::from_raw(seven_stem_chain(stack));
  const auto walk = [&] {
    HamtIter<uint64_t> iter(deep);
    while (iter.next()) {
    }
  };
  EXPECT_THAT(walk, panics_with("assertion failed: traversal_depth <= 5"));
  Hamt<Noun> preserved = Hamt<Noun>::from_raw(deep.root());
  EXPECT_THAT([&] { preserve(preserved, stack); },
              panics_with("assertion failed: traversal_depth <= 5"));
}

// A leaf above the bucket level holding two pairs breaks the one-pair rule.
TEST_F(HamtTest, InsertIntoAnOverfullUpperLeafIsFatal) {
  const auto [a, b] = atoms_with_mugs(31, MUG_BITS);
  auto* pairs = reinterpret_cast<RawPair*>(stack.raw_alloc(4));
  pairs[0] = {D(a), 1};
  pairs[1] = {D(b), 2};
  const uint32_t bit = uint32_t{1} << chunk(atom_mug(a), 0);
  auto* entry = reinterpret_cast<Entry*>(stack.raw_alloc(2));
  entry->leaf = {2, pairs};
  auto* root = reinterpret_cast<Stem*>(stack.raw_alloc(2));
  *root = {bit, 0, entry};

  // A third key routed to the same slot; the search above stopped at b.
  uint64_t third = b + 1;
  while (chunk(atom_mug(third), 0) != chunk(atom_mug(a), 0)) ++third;
  Noun key = D(third);
  EXPECT_THAT([&] { Hamt<uint64_t>::from_raw(root).insert(stack, &key, 3); },
              panics_with("assertion failed: leaf.len == 1"));
}

}  // namespace
}  // namespace vm::hamt
