#include "vm/mem_trimmer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace vm::mem {
namespace {

using noun::Cell;
using noun::D;
using noun::Noun;

constexpr uint64_t MIB_WORDS = (uint64_t{1} << 20) / 8;
// 256 MiB of address space.
constexpr uint64_t STACK_WORDS = 256 * MIB_WORDS;

// Bytes of the stack's mapping that are resident.
uint64_t resident_bytes(const NockStack& stack) {
  const auto page = static_cast<uint64_t>(getpagesize());
  std::vector<unsigned char> pages((stack.size() * 8 + page - 1) / page);
  if (mincore(stack.start(), stack.size() * 8, pages.data()) != 0) return UINT64_MAX;
  uint64_t resident = 0;
  for (const unsigned char flags : pages) resident += (flags & 1) * page;
  return resident;
}

// Words written through, so that their pages are resident.
void touch(uint64_t* words, uint64_t count) { std::memset(words, 0xa5, count * 8); }

// One request as the serf makes it: in a frame pushed on the bottom frame it
// allocates `low` words (from the bottom frame's stack pointer, one end of
// the stack) and pushes `high` words (from the frame's slots, the other
// end); the bottom frame then keeps `kept` and flips, dropping the rest.
void request(NockStack& stack, uint64_t low, uint64_t high, Noun& kept) {
  stack.frame_push(0);
  if (low > 0) touch(stack.raw_alloc(low), low);
  if (high > 0) touch(stack.push_words(high), high);
  stack.frame_pop();
  kept = Cell::new_(stack, D(7), kept);
  preserve(kept, stack);
  stack.flip_top_frame(0);
}

// One request reaches 128 MiB at each end of the stack, the ones after it
// 1 MiB: a few requests later the stack holds no more than its live part
// (a short list) and 16 MiB, the small requests' reach and the 8 MiB the
// trimmer leaves at most, in 2 MiB blocks. Nothing live is lost.
TEST(TrimmerTest, AStackThatGrewForOneRequestGivesItsPagesBack) {
  NockStack stack(STACK_WORDS, 0);
  Trimmer trimmer;
  Noun kept = D(0);
  for (int i = 0; i < 4; ++i) {
    request(stack, MIB_WORDS, MIB_WORDS, kept);
    trimmer.after_work(stack);
  }
  request(stack, 128 * MIB_WORDS, 100 * MIB_WORDS, kept);
  EXPECT_EQ(trimmer.after_work(stack), 0u);
  EXPECT_GE(resident_bytes(stack), uint64_t{228} << 20);
  uint64_t given = 0;
  for (uint64_t i = 0; i < Trimmer::RECENT; ++i) {
    request(stack, MIB_WORDS, MIB_WORDS, kept);
    given += trimmer.after_work(stack);
  }
  EXPECT_GE(given * 8, uint64_t{220} << 20);
  EXPECT_LE(resident_bytes(stack), uint64_t{16} << 20);
  uint64_t length = 0;
  for (Noun list = kept; list.is_cell(); list = list.as_cell_unchecked().tail()) {
    EXPECT_TRUE(list.as_cell_unchecked().head().is_same(D(7)));
    ++length;
  }
  EXPECT_EQ(length, 4u + 1 + Trimmer::RECENT);
}

// Requests of a steady size, however large, reach the same pages again and
// again: after the first few nothing is given back, so they make no system
// call for it.
TEST(TrimmerTest, RequestsOfASteadySizeGiveNothingBack) {
  NockStack stack(STACK_WORDS, 0);
  Trimmer trimmer;
  Noun kept = D(0);
  uint64_t given = 0;
  for (int i = 0; i < 20; ++i) {
    request(stack, 32 * MIB_WORDS, 16 * MIB_WORDS, kept);
    given += trimmer.after_work(stack);
  }
  EXPECT_EQ(given, 0u);
}

// Giving back keeps to the free gap, whatever range it is asked for.
TEST(TrimmerTest, GiveBackLeavesWhatTheStackHolds) {
  NockStack stack(STACK_WORDS, 0);
  uint64_t* held = stack.raw_alloc(16 * MIB_WORDS);
  touch(held, 16 * MIB_WORDS);
  uint64_t* pushed = stack.push_words(16 * MIB_WORDS);
  touch(pushed, 16 * MIB_WORDS);
  touch(stack.raw_alloc(16 * MIB_WORDS), 16 * MIB_WORDS);
  const NockStack::Mark mark = stack.mark();
  touch(stack.raw_alloc(64 * MIB_WORDS), 64 * MIB_WORDS);
  stack.rewind(mark);
  EXPECT_GE(stack.give_back(0, STACK_WORDS), 62 * MIB_WORDS);
  for (const uint64_t* words : {held, pushed}) {
    EXPECT_EQ(words[0], 0xa5a5a5a5a5a5a5a5u);
    EXPECT_EQ(words[16 * MIB_WORDS - 1], 0xa5a5a5a5a5a5a5a5u);
  }
  EXPECT_LE(resident_bytes(stack), uint64_t{52} << 20);
}

}  // namespace
}  // namespace vm::mem
