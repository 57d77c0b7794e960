#pragma once
// The work stack of jam and cue on slabs: one NockStack per thread, kept from
// call to call and released when its thread ends, so that the small jams and
// cues of a mining step map, advise and unmap nothing. Its memory is touched
// only as calls need it, and a call that needs more room than the stack has
// (a cue's table for a huge input) gets a larger stack, which is kept instead.
// The pages of calls far larger than the ones after them are given back a few
// calls later (vm/mem_trimmer.h).
//
// A call runs in the stack's bottom frame, whose allocations are dropped when
// it returns, so whatever it keeps it copies out first.

#include <cstdint>

#include "vm/mem.h"

namespace nockhost::noun::scratch {

// The calling thread's scratch stack, idle and with at least `words` free.
// Fatal when it is in use already: replacing it would pull it from under
// its user.
vm::mem::NockStack& acquire(uint64_t words);
// The stack `acquire` handed out is idle again, and rewound to where it
// stood when acquired.
void release();

// Runs work(stack) on the calling thread's scratch stack with at least
// `words` free, and drops what it allocated however it ends.
template <class Work>
auto run(uint64_t words, Work work) -> decltype(work(std::declval<vm::mem::NockStack&>())) {
  vm::mem::NockStack& stack = acquire(words);
  struct Undo {
    vm::mem::NockStack& stack;
    vm::mem::NockStack::Mark mark;
    ~Undo() {
      stack.rewind(mark);
      release();
    }
  } undo{stack, stack.mark()};
  return work(stack);
}

}  // namespace nockhost::noun::scratch
