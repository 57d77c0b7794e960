#pragma once
// The Argon2 gate of the kernel's proof-of-work library.

#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::crypto_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// Gate sample [message salt], door sample (subject axis 30) [output-length
// type version parallelism memory time secret associated-data]; byte strings
// are [len data] pairs. The tag as a little-endian atom, or BAIL_EXIT for a
// malformed sample or parameters Argon2 refuses.
JetResult argon2_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::crypto_jets
