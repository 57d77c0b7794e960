#pragma once
// Calling an arm of a core with a new sample: the host's one way into the
// kernel.

#include <cstdint>

#include "vm/interpreter.h"
#include "vm/noun.h"

namespace nockhost::noun::ops {

// Runs [8 [9 axis 0 2] 9 2 10 [6 0 7] 0 2] against [core sample]: the arm at
// `axis` makes a gate, whose sample becomes `sample` and whose arm 2 gives the
// product. Fatal "Number is greater than DIRECT_MAX" for an axis of 2^63 or
// more.
vm::interpreter::Result slam(vm::interpreter::Context& context, vm::noun::Noun core, uint64_t axis,
                             vm::noun::Noun sample);

}  // namespace nockhost::noun::ops
