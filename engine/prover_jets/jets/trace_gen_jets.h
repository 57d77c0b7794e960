#pragma once
// The tree-data jet: a noun's fingerprints under a challenge, as nouns.

#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::trace_gen_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// Sample [noun alf], alf a Felt atom: [n dyck leaf noun], each Felt a Felt
// atom. An alf of another form writes "alf not a felt" to stderr and fails
// with BAIL_EXIT; so does a leaf of two or more words, silently.
JetResult build_tree_data_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::trace_gen_jets
