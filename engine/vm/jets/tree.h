#pragma once
// Arithmetic on Nock axes, the addresses of subtrees: axis 1 is the whole
// noun, 2n the head of axis n and 2n + 1 its tail, so the bits of an axis
// below its top bit spell the path from the root (0 head, 1 tail).

#include "vm/jets.h"

namespace vm::jets::tree {

// Sample: an axis of 2 or more. 2 when its path starts with the head, else 3.
JetResult jet_cap(interpreter::Context& context, noun::Noun subject);
// Sample: an axis of 2 or more. The axis without the first step of its path.
JetResult jet_mas(interpreter::Context& context, noun::Noun subject);
// Sample: [a b], both non-zero. The axis of b within the subtree at a.
JetResult jet_peg(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::tree
