/*
 * Checks the hashing behind mugs: the 32-bit x86 MurmurHash3 against known vectors, atom mugs
 * taken from their significant bytes, and cell mugs taken from their children's mugs. It also
 * checks that each mug is cached in the low half of a noun's metadata word. mug_u32 walks a noun
 * using frames on the given NockStack rather than native recursion, so it cannot run during a
 * cleanup phase.
 */
#include "vm/mug.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vm::mug {
namespace {

using mem::NockStack;
using noun::Cell;
using noun::D;
using noun::IndirectAtom;

// Views the string's bytes unchanged and without a terminator.
std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(MurmurHashTest, PublishedVectors) {
  struct Case {
    std::string_view input;
    uint32_t seed, hash;
  };
  // Inputs of 0 to 4 bytes plus longer text cover empty input, partial blocks and full 4-byte
  // blocks, under several seeds.
  const Case cases[] = {
      {"", 0, 0},
      {"", 1, 0x514e28b7},
      {"", 0xffffffff, 0x81f16f39},
      {std::string_view("\0\0\0\0", 4), 0, 0x2362f9de},
      {"abc", 0, 0xb3dd93fa},
      {"a", 0x9747b28c, 0x7fa09ea6},
      {"ab", 0x9747b28c, 0x74875592},
      {"abc", 0x9747b28c, 0xc84a62dd},
      {"abcd", 0x9747b28c, 0xf0478627},
      {"aaaa", 0x9747b28c, 0x5a97808a},
      {"Hello, world!", 0x9747b28c, 0x24884cba},
      {"The quick brown fox jumps over the lazy dog", 0x9747b28c, 0x2fa826cd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(murmur3_x86_32(bytes_of(c.input), c.seed), c.hash) << c.input << " " << c.seed;
  }
}

TEST(MugTest, KnownMugs) {
  NockStack stack(1 << 12, 0);
  EXPECT_EQ(mug_u32(stack, D(0)), 0x79ff04e8u);
  EXPECT_EQ(mug_u32(stack, D(1)), 0x715c2a60u);
  EXPECT_EQ(mug_u32(stack, Cell::new_(stack, D(0), D(0))), 0x192f5588u);
  // The mug of the cell [0 0] comes from the two child mugs alone: mixing 0x79ff04e8 with itself
  // gives 0x192f5588.
  EXPECT_EQ(calc_cell_mug_u32(0x79ff04e8, 0x79ff04e8), 0x192f5588u);
}

TEST(MugTest, ZeroFoldTakesTheFallback) {
  // The empty string with seed 0 hashes to 0.
  EXPECT_EQ(calc_mug_u32_with_seed(0, ATOM_FALLBACK, D(0)), 0x7fffu);
  // The atom and cell fallbacks give different nonzero values when the hash folds to zero.
  EXPECT_EQ(calc_mug_u32_with_seed(0, CELL_FALLBACK, D(0)), 0xfffeu);
}

// met3_usize counts significant bytes: 0x100 needs 2, and a three-word atom whose top word is
// 0x1ff needs 16 + 2 = 18.
TEST(MugTest, SignificantBytes) {
  NockStack stack(1 << 12, 0);
  auto [wide, data] = IndirectAtom::new_zeroed(stack, 3);
  data[2] = 0x1ff;
  const std::pair<noun::Atom, uint64_t> cases[] = {
      {D(0), 0}, {D(1), 1}, {D(0xff), 1}, {D(0x100), 2}, {D(noun::DIRECT_MAX), 8}, {wide, 18}};
  for (const auto& [atom, bytes] : cases) EXPECT_EQ(met3_usize(atom), bytes);
}

// An atom's mug is MurmurHash3 with ATOM_SEED over its significant little-endian bytes, folded to
// 31 bits by XORing bit 31 into the low bits. 2^63 + 0x1234 has all 8 of its bytes significant.
TEST(MugTest, IndirectAndDirectAtomsHashTheirSignificantBytes) {
  NockStack stack(1 << 12, 0);
  const uint64_t value = (uint64_t{1} << 63) | 0x1234;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
  const uint32_t hash = murmur3_x86_32({bytes, 8}, ATOM_SEED);
  const uint32_t folded = (hash >> 31) ^ (hash & 0x7fffffff);
  EXPECT_EQ(mug_u32(stack, IndirectAtom::new_from_u64(stack, value)), folded);
}

// inner appears twice under root, yet after one walk atom, inner and root each carry a cached mug.
// frame_offset is back at 3, so the walk's frame was popped.
TEST(MugTest, WalkCachesEveryAllocatedNounOnce) {
  NockStack stack(1 << 16, 0);
  const IndirectAtom atom = IndirectAtom::new_from_u64(stack, uint64_t{1} << 63);
  const Cell inner = Cell::new_(stack, atom, D(7));
  const Cell root = Cell::new_(stack, inner, inner);
  const uint32_t mug = mug_u32(stack, root);
  for (const noun::Allocated a : {noun::Allocated(atom), noun::Allocated(inner),
                                  noun::Allocated(root)}) {
    EXPECT_TRUE(a.cached_mug().has_value());
  }
  EXPECT_EQ(mug, calc_cell_mug_u32(*get_mug(inner), *get_mug(inner)));
  EXPECT_EQ(stack.frame_offset(), 3u);
  // A second call trusts the cache: it does not walk again.
  noun::Allocated(root).set_cached_mug(0x42);
  EXPECT_EQ(mug_u32(stack, root), 0x42u);
}

TEST(MugTest, MugKeepsTheHighHalfOfTheMetadataWord) {
  NockStack stack(1 << 12, 0);
  const noun::Allocated cell = Cell::new_(stack, D(0), D(0));
  // The mug is stored in the low 32 bits, and the 0xabcd in the high half must survive the store.
  cell.metadata() = uint64_t{0xabcd} << 32;
  EXPECT_EQ(mug_u32(stack, cell), 0x192f5588u);
  EXPECT_EQ(cell.metadata(), (uint64_t{0xabcd} << 32) | 0x192f5588u);
}

TEST(MugTest, EqualNounsBuiltApartHaveEqualMugs) {
  NockStack stack(1 << 16, 0);
  const auto build = [&] {
    return Cell::new_tuple(stack, {D(1), IndirectAtom::new_from_u64(stack, ~uint64_t{0}),
                                   Cell::new_(stack, D(2), D(3))});
  };
  // Two separately allocated copies of one noun share a mug, and a different noun gets a different
  // mug here.
  EXPECT_EQ(mug_u32(stack, build()), mug_u32(stack, build()));
  EXPECT_NE(mug_u32(stack, build()), mug_u32(stack, Cell::new_(stack, D(1), D(2))));
}

TEST(MugTest, MillionDeepListDoesNotRecurse) {
  // 2^23 words hold a million 3-word cells, and the walk must finish without native recursion.
  NockStack stack(1 << 23, 0);
  noun::Noun list = D(0);
  for (int i = 0; i < 1'000'000; ++i) list = Cell::new_(stack, D(i), list);
  EXPECT_NE(mug_u32(stack, list), 0u);
}

TEST(MugTest, CleanupPhaseForbidsTheWalk) {
  NockStack stack(1 << 12, 0);
  stack.frame_push(0);
  noun::Noun cell = Cell::new_(stack, D(1), D(2));
  mem::preserve(cell, stack);
  try {
    // The walk pushes a frame, so inside preserve's cleanup it panics with the frame_push message.
    mug_u32(stack, cell);
    FAIL() << "expected a panic";
  } catch (const Panic& e) {
    EXPECT_EQ(e.message(), "frame_push during cleanup phase is prohibited.");
  }
}

}  // namespace
}  // namespace vm::mug
