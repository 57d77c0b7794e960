#pragma once
// Hoon lists to and from heap vectors, for the prover jets: lists of Belts
// (each item a one-word atom) and lists of nouns taken as they are.

#include <expected>
#include <span>
#include <vector>

#include "prover_jets/form/poly.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace prover_jets::hoon_list {

// The list's items, each a direct atom or a one-word indirect atom, taken as
// they are (no reduction modulo p). BAIL_EXIT for an improper list, a cell
// item or an item of more than one word.
std::expected<std::vector<form::poly::Belt>, vm::jets::JetErr> hoon_list_to_vecbelt(
    vm::noun::Noun list);

// The list's items as they are; BAIL_EXIT for an improper list.
std::expected<std::vector<vm::noun::Noun>, vm::jets::JetErr> hoon_list_to_vecnoun(
    vm::noun::Noun list);

// A Belt as an atom: direct below 2^63, a one-word indirect atom otherwise.
vm::noun::Atom belt_to_atom(vm::mem::NockStack& stack, form::poly::Belt belt);

// The Belts as a Hoon list of atoms, in order.
vm::noun::Noun vec_to_hoon_list(vm::mem::NockStack& stack, std::span<const form::poly::Belt> belts);

// The nouns as a Hoon list, in order.
vm::noun::Noun vecnoun_to_hoon_list(vm::mem::NockStack& stack,
                                    std::span<const vm::noun::Noun> nouns);

}  // namespace prover_jets::hoon_list
