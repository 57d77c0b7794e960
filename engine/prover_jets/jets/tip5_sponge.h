#pragma once
// The Tip5 sponge door of the prover library: absorb pads and absorbs a Belt
// list into the door's state; squeeze reads ten Belts out of the rate and
// permutes. The state travels in the door's sample as 16 stored words.

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::tip5_sponge {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// Subject axis 6 the Belt list, axis 7 the door: the door with its new state.
JetResult sponge_absorb_jet(Context& context, Noun subject);
// Subject axis 3 the door: [outputs door'].
JetResult sponge_squeeze_jet(Context& context, Noun subject);

// The door [b [s c]] with its sample replaced: [b [sample c]].
Noun edit_sponge_sample(vm::mem::NockStack& stack, Noun sample, Noun door);

}  // namespace prover_jets::jets::tip5_sponge
