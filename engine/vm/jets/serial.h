#pragma once
// Jam and cue as standard-library arms: a noun to its bit encoding and back.

#include "vm/jets.h"

namespace vm::jets::serial {

// Sample: any noun. Its jam.
JetResult jet_jam(interpreter::Context& context, noun::Noun subject);
// Sample: an atom. The noun it encodes; a malformed encoding fails the way
// the decoder reports it.
JetResult jet_cue(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::serial
