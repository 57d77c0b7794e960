#pragma once
// The shape of a noun as the prover hashes it: its leaves from left to right
// (each an atom of one word) and its Dyck word (for a cell [h t]: 0, the word
// of h, 1, the word of t; nothing for an atom). Both walks keep their own
// stacks, so nouns of any depth pass.

#include <cstdint>
#include <expected>
#include <vector>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::shape_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

JetResult leaf_sequence_jet(Context& context, Noun subject);
JetResult dyck_jet(Context& context, Noun subject);

// Appends the noun's leaves to `leaves`; BAIL_EXIT at the first atom of two or
// more words, with the leaves before it left appended.
std::expected<void, vm::jets::JetErr> do_leaf_sequence(Noun noun, std::vector<uint64_t>& leaves);

// The leaves as a Hoon list.
JetResult leaf_sequence(vm::mem::NockStack& stack, Noun noun);

// The Dyck word, in order (atoms of any size are leaves of it).
std::vector<uint64_t> dyck_word(Noun noun);

}  // namespace prover_jets::jets::shape_jets
