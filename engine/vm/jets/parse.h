#pragma once
// Hoon's text parsing combinators as native jets, and the position and text
// helpers they share.
//
//   hair  [line column]               a position; the first column is 1
//   nail  [hair tape]                 parser input
//   edge  [hair unit-of-[value nail]] parser outcome: the farthest position
//                                     examined and, on success, the value with
//                                     the input left over; [hair 0] on failure
//   rule  a gate from nail to edge
//
// Rules are Hoon gates run through the interpreter: a rule's failure is the
// jet's failure, unchanged. None of these jets declines.
//
// Two-stage combinators are jetted at their inner gate: the sample (a nail, or
// an edge and a rule) is at subject axis 6, and the outer gate's sample at 30,
// or at 60 and 61 when it is a pair.

#include "vm/interpreter.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::parse {

// Sample: an atom. Its tape: one byte per item, least significant first.
JetResult jet_trip(interpreter::Context& context, noun::Noun subject);
// Sample [a b] of hairs: the later one, b on a tie.
JetResult jet_last(interpreter::Context& context, noun::Noun subject);

// Sample [edge rule]; the combining gate at 30. Run rule on what edge left and
// combine both values; a combination of 0 keeps edge's value (bend) ...
JetResult jet_bend(interpreter::Context& context, noun::Noun subject);
// ... or always combines, failing when rule fails (comp).
JetResult jet_comp(interpreter::Context& context, noun::Noun subject);
// Sample [edge rule]; a separator rule at 30 runs between the two; the value
// is the pair of the outer values.
JetResult jet_glue(interpreter::Context& context, noun::Noun subject);
// Sample [edge rule]: rule runs on what edge left; the value is rule's (pfix),
// the pair of both (plug) or edge's (sfix).
JetResult jet_pfix(interpreter::Context& context, noun::Noun subject);
JetResult jet_plug(interpreter::Context& context, noun::Noun subject);
JetResult jet_sfix(interpreter::Context& context, noun::Noun subject);
// Sample [edge rule]: edge when it succeeded, else rule's edge, called as it is.
JetResult jet_pose(interpreter::Context& context, noun::Noun subject);

// Sample: a nail; [x rule] at 60 and 61. rule's value is replaced by the
// constant x (cold), by x called on it (cook), by x called on its span and it
// (here), or labelled [x value] (stag).
JetResult jet_cold(interpreter::Context& context, noun::Noun subject);
JetResult jet_cook(interpreter::Context& context, noun::Noun subject);
JetResult jet_here(interpreter::Context& context, noun::Noun subject);
JetResult jet_stag(interpreter::Context& context, noun::Noun subject);
// Sample: a nail; the value at 30, given without consuming anything.
JetResult jet_easy(interpreter::Context& context, noun::Noun subject);
// Sample: a nail. Consume one character equal to the one at 30 (just), one
// of the list at 30 (mask), or one in the range [low high] at 30 (shim).
JetResult jet_just(interpreter::Context& context, noun::Noun subject);
JetResult jet_mask(interpreter::Context& context, noun::Noun subject);
JetResult jet_shim(interpreter::Context& context, noun::Noun subject);
// Sample: a nail; at 14 a search tree of [key rule] nodes, a key a character
// or a range [low high]. Runs the rule whose key holds the first character.
JetResult jet_stew(interpreter::Context& context, noun::Noun subject);
// Sample: a nail; [init [join rule]] at 60, 122, 123. Runs rule while it
// succeeds and folds its values from the right: join(x1, ... join(xk, init)).
JetResult jet_stir(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::parse

namespace vm::jets::parse::util {

// The atom's significant bytes as a tape (interior zero bytes included);
// BAIL_FAIL when the tape cannot fit the stack.
JetResult trip(mem::NockStack& stack, noun::Atom atom);
// The later of two hairs of direct atoms, b on a tie; BAIL_EXIT otherwise.
JetResult last(noun::Noun a, noun::Noun b);
// The edge that consumes the nail's first character, or [p.nail 0] at its end.
JetResult next(mem::NockStack& stack, noun::Noun nail);
// The hair after `character`: the next line's column 1 after a newline, else
// the next column.
JetResult lust(mem::NockStack& stack, noun::Noun character, noun::Noun hair);
// The failed edge [hair 0].
noun::Noun fail(mem::NockStack& stack, noun::Noun hair);

}  // namespace vm::jets::parse::util
