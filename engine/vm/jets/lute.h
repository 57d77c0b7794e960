#pragma once
// Memo jets for arms of the Hoon type checker (the `ut` core). They never
// compute an arm themselves: each looks its product up in the context's memo
// cache under a key of the arm, the checker's check flag, its subject type,
// the arm's arguments and the checker's battery; on a miss it runs the arm's
// own formula and stores the product. A failing formula stores nothing.
//
// The checker is the context of the arm's gate (subject axis 7): its battery
// at checker axis 2, the subject type at 6 and the check flag at 59.

#include "vm/interpreter.h"
#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::jets::lute {

// Sample s at 6.
JetResult jet_ut_crop(interpreter::Context& context, noun::Noun subject);
// Sample s at 6, an atom.
JetResult jet_ut_fish(interpreter::Context& context, noun::Noun subject);
JetResult jet_ut_fuse(interpreter::Context& context, noun::Noun subject);
// Sample [a b]; the key holds the check flag itself.
JetResult jet_ut_mint(interpreter::Context& context, noun::Noun subject);
// Sample [a [b c]].
JetResult jet_ut_mull(interpreter::Context& context, noun::Noun subject);
// The core of nest's inner arm: the sets g and h at 28 and 58, the reference
// type r at 125 and the checker at 63. A product is stored only where the sets
// cannot have influenced it: yes (0) with h empty, no (1) with g empty.
JetResult jet_ut_nest_dext(interpreter::Context& context, noun::Noun subject);
JetResult jet_ut_rest(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::lute
