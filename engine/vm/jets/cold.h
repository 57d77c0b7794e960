#pragma once
// Cold state: the jet registrations collected from %fast hints. Registration
// and core matching arrive with the hint handlers; until then the state holds
// no registration, and the interpreter only carries it through its evaluation
// snapshot.

#include "vm/mem.h"

namespace vm::jets::cold {

class Cold {};

// Nothing of an empty cold state lies on the stack.
inline void preserve(Cold&, mem::NockStack&) {}

}  // namespace vm::jets::cold
