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

// Calls visit(leaf) on the noun's atoms from left to right until a call
// returns false; whether every call returned true.
template <class Visit>
bool for_each_leaf(Noun noun, Visit visit) {
  std::vector<Noun> pending{noun};
  while (!pending.empty()) {
    const Noun next = pending.back();
    pending.pop_back();
    if (next.is_cell()) {
      const vm::noun::Cell cell = next.as_cell_unchecked();
      pending.push_back(cell.tail());
      pending.push_back(cell.head());
    } else if (!visit(next.as_atom_unchecked())) {
      return false;
    }
  }
  return true;
}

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
