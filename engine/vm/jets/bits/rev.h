#pragma once
// Block reversal, for blocks of up to 2^63 bits.

#include <cstdint>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::bits::rev {

// The low `count` blocks of 2^bloq bits of `atom` in reverse order; bits past
// the atom read as zero. bloq at most 63; BAIL_FAIL when the result would
// pass 2^47 - 64 bits or the stack's free space.
JetResult reverse_blocks(mem::NockStack& stack, uint64_t bloq, uint64_t count, noun::Atom atom);

}  // namespace vm::jets::bits::rev
