#pragma once
// Keeps a NockStack's resident memory to what its recent work needs.
//
// A stack never frees: the pages its work touched stay resident after the
// work is over, so one piece of work far larger than the usual (a hostile
// job) would keep its memory for the life of the stack. After each piece of
// work the trimmer gives back the pages that the work since the last give-back
// reached and the last few pieces did not, once they come to a few
// megabytes. Work of a steady size reaches the same pages again and again
// and so makes no system call; after a large piece the stack comes back to
// what the work after it needs, a few pieces later.

#include <array>
#include <cstdint>

#include "vm/mem.h"

namespace vm::mem {

class Trimmer {
 public:
  // Fewer words than this (8 MiB) are kept however long unused: giving them
  // back would cost more in system calls and faults than they hold.
  static constexpr uint64_t WORTH_GIVING_BACK = uint64_t{1} << 20;
  // How many of the last pieces of work decide what is kept.
  static constexpr uint64_t RECENT = 4;

  Trimmer() { recent_.fill(NONE); }

  // After a piece of work on `stack`, outside its cleanup phase: the words
  // given back. Every piece of work on the stack goes through here.
  uint64_t after_work(NockStack& stack);

 private:
  // Nothing: no word below 0 and none from the top.
  static constexpr NockStack::Reach NONE{0, UINT64_MAX};

  std::array<NockStack::Reach, RECENT> recent_;  // the reach of the last pieces
  uint64_t next_ = 0;
  // What the work since the last give-back reached: the pages that may be
  // resident.
  NockStack::Reach resident_ = NONE;
};

}  // namespace vm::mem
