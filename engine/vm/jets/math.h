#pragma once
// The unsigned-integer arms of the innermost standard-library core, on atoms of
// any size, and the arithmetic they share with other jets. Operands that are
// both direct atoms are computed in machine words; larger ones as big integers
// on the NockStack.
//
// Pair samples [a b] are read at subject axes 12 and 13, a single atom at 6; a
// cell where an atom is needed, a zero divisor, a decrement of 0 and a
// subtraction below zero give BAIL_EXIT. Comparisons give loobeans (0: yes).

#include <expected>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::math {

JetResult jet_add(interpreter::Context& context, noun::Noun subject);
JetResult jet_dec(interpreter::Context& context, noun::Noun subject);
JetResult jet_div(interpreter::Context& context, noun::Noun subject);
// [quotient remainder].
JetResult jet_dvr(interpreter::Context& context, noun::Noun subject);
JetResult jet_gte(interpreter::Context& context, noun::Noun subject);
JetResult jet_gth(interpreter::Context& context, noun::Noun subject);
JetResult jet_lte(interpreter::Context& context, noun::Noun subject);
JetResult jet_lth(interpreter::Context& context, noun::Noun subject);
// max and min give one of their operand nouns itself, a for equal operands.
JetResult jet_max(interpreter::Context& context, noun::Noun subject);
JetResult jet_min(interpreter::Context& context, noun::Noun subject);
JetResult jet_mod(interpreter::Context& context, noun::Noun subject);
JetResult jet_mul(interpreter::Context& context, noun::Noun subject);
JetResult jet_sub(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::math

namespace vm::jets::math::util {

noun::Atom add(mem::NockStack& stack, noun::Atom a, noun::Atom b);
// a − b; BAIL_EXIT when a < b.
std::expected<noun::Atom, JetErr> sub(mem::NockStack& stack, noun::Atom a, noun::Atom b);

// Comparisons share the signature of the functions above but never allocate.
bool gte_b(mem::NockStack& stack, noun::Atom a, noun::Atom b);
bool gth_b(mem::NockStack& stack, noun::Atom a, noun::Atom b);
bool lte_b(mem::NockStack& stack, noun::Atom a, noun::Atom b);
bool lth_b(mem::NockStack& stack, noun::Atom a, noun::Atom b);

}  // namespace vm::jets::math::util
