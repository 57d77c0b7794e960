#pragma once
// Word-wise boolean combination of two atoms; the shorter one reads as zero
// past its words.

#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::bits::bitwise {

enum class Op : uint8_t { Or, And, Xor };

noun::Atom combine(mem::NockStack& stack, Op op, noun::Atom a, noun::Atom b);

}  // namespace vm::jets::bits::bitwise
