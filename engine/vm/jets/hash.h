#pragma once
// The standard library's noun hash.

#include "vm/jets.h"

namespace vm::jets::hash {

// Sample: any noun. Its 31-bit mug, as a direct atom; computed mugs stay
// cached in the nouns.
JetResult jet_mug(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::hash
