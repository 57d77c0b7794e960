#include "vm/mem_trimmer.h"

#include <algorithm>

namespace vm::mem {
namespace {

// The words either reaches.
NockStack::Reach either(NockStack::Reach a, NockStack::Reach b) {
  return {std::max(a.low, b.low), std::min(a.high, b.high)};
}

}  // namespace

uint64_t Trimmer::after_work(NockStack& stack) {
  const NockStack::Reach used = stack.reach();
  stack.restart_reach();
  resident_ = either(resident_, used);
  recent_[next_] = used;
  next_ = (next_ + 1) % RECENT;
  NockStack::Reach kept = NONE;
  for (const NockStack::Reach& reach : recent_) kept = either(kept, reach);
  // The resident part holds every recent reach, so neither difference is
  // negative.
  if ((resident_.low - kept.low) + (kept.high - resident_.high) < WORTH_GIVING_BACK) return 0;
  const uint64_t given = stack.give_back(kept.low, resident_.low) + stack.give_back(resident_.high, kept.high);
  resident_ = kept;
  return given;
}

}  // namespace vm::mem
