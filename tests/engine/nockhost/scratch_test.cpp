#include "nockhost/noun/scratch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vm/mem_trimmer.h"
#include "vm/panic.h"

namespace nockhost::noun::scratch {
namespace {

using vm::mem::NockStack;

// What a call saw of the scratch stack.
struct Seen {
  const uint64_t* start;
  uint64_t size;
  uint64_t free;
};

Seen seen(uint64_t words) {
  return run(words, [](NockStack& stack) {
    const Seen before{stack.start(), stack.size(), stack.free_words()};
    stack.raw_alloc(100);
    *stack.push<uint64_t>() = 1;
    return before;
  });
}

// Calls on one thread share one stack and find it as the last call began:
// what each allocated is gone. A call that needs more room than the stack has
// gets a larger stack, which later calls keep.
TEST(ScratchTest, CallsReuseTheThreadsStackAndItGrowsOnDemand) {
  const Seen first = seen(0);
  const Seen second = seen(0);
  EXPECT_EQ(second.start, first.start);
  EXPECT_EQ(second.free, first.free);
  const Seen large = seen(first.size);
  EXPECT_GE(large.free, first.size);
  const Seen after = seen(0);
  EXPECT_EQ(after.start, large.start);
  EXPECT_EQ(after.free, large.free);
}

TEST(ScratchTest, ACallThatFailsLeavesTheStackIdle) {
  const Seen before = seen(0);
  EXPECT_THROW(run(0,
                   [](NockStack& stack) -> int {
                     stack.frame_push(0);
                     stack.raw_alloc(10);
                     throw std::runtime_error("failed");
                   }),
               std::runtime_error);
  const Seen after = seen(0);
  EXPECT_EQ(after.free, before.free);
  EXPECT_TRUE(run(0, [](NockStack& stack) { return stack.is_west() && stack.stack_is_empty(); }));
}

TEST(ScratchTest, ReentryIsFatal) {
  EXPECT_THROW(run(0, [](NockStack&) { return seen(0); }), vm::Panic);
  EXPECT_NO_THROW(seen(0));
}

// A call that took 128 MiB leaves its pages behind for the next few calls,
// and then gives them back: the stack holds next to nothing again.
TEST(ScratchTest, ThePagesOfALargeCallAreGivenBackAfterTheNextFew) {
  constexpr uint64_t large = (uint64_t{128} << 20) / 8;
  const auto resident_bytes = [](const uint64_t* words) {
    const auto page = static_cast<uint64_t>(getpagesize());
    std::vector<unsigned char> pages(large * 8 / page);
    if (mincore(const_cast<uint64_t*>(words), large * 8, pages.data()) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(std::ranges::count_if(pages, [](unsigned char flags) { return (flags & 1) != 0; })) * page;
  };
  const uint64_t* used = run(0, [&](NockStack& stack) {
    uint64_t* words = stack.raw_alloc(large);
    std::fill_n(words, large, uint64_t{1});
    return words;
  });
  EXPECT_EQ(resident_bytes(used), large * 8);
  for (uint64_t i = 0; i < vm::mem::Trimmer::RECENT; ++i) seen(0);
  EXPECT_LE(resident_bytes(used), uint64_t{2} << 20);
}

// Each thread has its own stack, unmapped when the thread ends.
TEST(ScratchTest, ThreadsHaveTheirOwnStackReleasedAtExit) {
  const Seen mine = seen(0);
  Seen theirs{};
  std::thread([&] { theirs = seen(0); }).join();
  EXPECT_NE(theirs.start, mine.start);
  unsigned char resident = 0;
  EXPECT_EQ(mincore(const_cast<uint64_t*>(theirs.start), static_cast<size_t>(getpagesize()), &resident), -1);
  EXPECT_EQ(errno, ENOMEM);
}

}  // namespace
}  // namespace nockhost::noun::scratch
