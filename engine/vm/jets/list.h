#pragma once
// Jets of the standard library's list arms, over the native list functions
// of list/util.h. Improper lists give BAIL_EXIT, except in roll and turn,
// where a list ending in a non-zero atom gives BAIL_FAIL. The gate-driven jets
// (roll, turn, levy) resolve their gate once and pass any failure of a gate
// call on unchanged.

#include "vm/jets.h"
#include "vm/jets/list/util.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::jets::list {

JetResult jet_flop(interpreter::Context& context, noun::Noun subject);
JetResult jet_lent(interpreter::Context& context, noun::Noun subject);
JetResult jet_roll(interpreter::Context& context, noun::Noun subject);
JetResult jet_snag(interpreter::Context& context, noun::Noun subject);
JetResult jet_snip(interpreter::Context& context, noun::Noun subject);
JetResult jet_turn(interpreter::Context& context, noun::Noun subject);
JetResult jet_weld(interpreter::Context& context, noun::Noun subject);
JetResult jet_zing(interpreter::Context& context, noun::Noun subject);
JetResult jet_find(interpreter::Context& context, noun::Noun subject);
JetResult jet_scag(interpreter::Context& context, noun::Noun subject);
JetResult jet_levy(interpreter::Context& context, noun::Noun subject);
JetResult jet_reap(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::list
