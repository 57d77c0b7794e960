#pragma once
// Structural equality that, while it proves two nouns equal, makes their equal
// parts physically shared: each reference to the junior copy is rewritten to
// name the senior one (older frame first; lower address within a frame). Later
// comparisons then succeed on the first word.
//
// Both nouns must live on `stack`; a noun outside it is fatal, since redirecting
// a stack reference into foreign memory would outlive that memory's owner.

#include <cstdint>

#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::unifying_equality {

using noun::Noun;

// True iff *a and *b are equal nouns; then both words hold the same noun. Either
// word may be overwritten with an equal noun. Must not run in the cleanup phase.
bool unifying_equality(mem::NockStack& stack, Noun* a, Noun* b);

// Of two memory addresses on the stack, the junior one: the one to replace.
const uint64_t* senior_pointer_first(const mem::NockStack& stack, const uint64_t* a,
                                     const uint64_t* b);

}  // namespace vm::unifying_equality
