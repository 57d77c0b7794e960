/*
 * Backs scratch::take and release with one thread_local Arena per thread. The arena hands out
 * slices of one 64-byte-aligned region, rounded up to whole lines, while they fit. Otherwise it
 * makes a separate aligned allocation. A stack of Taken records lets release check that each
 * pointer is the latest one outstanding and undo it. When the last buffer comes back, the region
 * is reallocated to the peak demand seen, capped at KEPT_WORDS.
 */
#include "prover_jets/form/math/scratch.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "prover_jets/fatal.h"

namespace prover_jets::form::math::scratch {
namespace {

constexpr size_t LINE_WORDS = 8;
constexpr std::align_val_t LINE{LINE_WORDS * sizeof(uint64_t)};

struct AlignedDelete {
  void operator()(uint64_t* words) const { ::operator delete[](words, LINE); }
};
using Words = std::unique_ptr<uint64_t[], AlignedDelete>;

Words allocate(size_t words) {
  return Words(static_cast<uint64_t*>(::operator new[](words * sizeof(uint64_t), LINE)));
}

class Arena {
 public:
  uint64_t* take(size_t words) {
    // Rounds up to whole 8-word lines so each region slice stays line-aligned, e.g. 13 words
    // become 16; a request of 0 stays 0.
    words = (words + LINE_WORDS - 1) / LINE_WORDS * LINE_WORDS;
    demand_ += words;
    peak_ = std::max(peak_, demand_);
    taken_.push_back({words, nullptr});
    if (overflow_.empty() && capacity_ - top_ >= words) {
      uint64_t* start = region_.get() + top_;
      top_ += words;
      return start;
    }
    // Past the region, or above a buffer already taken past it.
    overflow_.push_back(allocate(std::max<size_t>(words, 1)));
    // The max above gives a zero-word request a 1-word allocation, so its record's pointer is
    // non-null and release can tell it from a region slice.
    taken_.back().overflow = overflow_.back().get();
    return overflow_.back().get();
  }

  void release(uint64_t* words) {
    if (taken_.empty()) fatal("scratch released more often than taken");
    const Taken last = taken_.back();
    // A region slice is the one ending at top_, since region slices are taken and returned in
    // stack order.
    uint64_t* expected =
        last.overflow != nullptr ? last.overflow : region_.get() + top_ - last.words;
    if (words != expected) fatal("scratch released out of order");
    taken_.pop_back();
    demand_ -= last.words;
    if (last.overflow != nullptr) {
      overflow_.pop_back();
    } else {
      top_ -= last.words;
    }
    // Grows only when nothing is outstanding, because replacing region_ frees the old region. With
    // capacity 0 and peak 1000 the region becomes 1000 words; with peak 2^24 it is capped at 2^23.
    if (taken_.empty() && peak_ > capacity_ && capacity_ < KEPT_WORDS) {
      capacity_ = std::min(peak_, KEPT_WORDS);
      region_ = allocate(capacity_);
    }
  }

 private:
  struct Taken {
    size_t words;
    uint64_t* overflow;  // null for a buffer in the region
  };

  Words region_;
  size_t capacity_ = 0;
  size_t top_ = 0;
  // Words taken and not yet given back, and their most at any time.
  size_t demand_ = 0;
  size_t peak_ = 0;
  std::vector<Taken> taken_;
  std::vector<Words> overflow_;
};

Arena& arena() {
  // Per thread, so calls need no locking; the region is freed when the thread ends.
  thread_local Arena arena;
  return arena;
}

}  // namespace

uint64_t* take(size_t words) { return arena().take(words); }

void release(uint64_t* words) { arena().release(words); }

}  // namespace prover_jets::form::math::scratch
