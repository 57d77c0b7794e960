#include "nockhost/noun/scratch.h"

#include <algorithm>
#include <optional>
#include <string>

#include "vm/mem_trimmer.h"
#include "vm/panic.h"

namespace nockhost::noun::scratch {
namespace {

// Address space only until touched. Jam takes a few words for each word of
// its noun, and no slab comes near 2^31 words.
constexpr uint64_t FIRST_WORDS = uint64_t{1} << 31;
// The bottom frame's reserved words.
constexpr uint64_t FRAME_WORDS = 3;

struct Scratch {
  std::optional<vm::mem::NockStack> stack;
  vm::mem::Trimmer trimmer;
  bool in_use = false;
};

thread_local Scratch scratch;

}  // namespace

vm::mem::NockStack& acquire(uint64_t words) {
  if (scratch.in_use) vm::panic("scratch stack asked for while in use");
  if (words > UINT64_MAX / 8) vm::panic("scratch stack of " + std::to_string(words) + " words");
  const uint64_t needed = words + FRAME_WORDS;
  if (!scratch.stack || scratch.stack->size() < needed) {
    const uint64_t grown = scratch.stack ? scratch.stack->size() * 4 : FIRST_WORDS;
    scratch.stack.reset();
    scratch.stack.emplace(std::max(grown, needed), 0);
    scratch.trimmer = {};
  }
  scratch.in_use = true;
  return *scratch.stack;
}

void release() {
  scratch.trimmer.after_work(*scratch.stack);
  scratch.in_use = false;
}

}  // namespace nockhost::noun::scratch
