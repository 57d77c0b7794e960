#pragma once
// Helpers shared by the prover jets: Hoon lists to and from heap vectors, and
// the fatal error of an invariant breach inside a prover routine.

#include <expected>
#include <source_location>
#include <span>
#include <string>
#include <vector>

#include "prover_jets/form/poly.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace prover_jets::utils {

// Throws vm::Panic with `message`; the prover's messages carry no build revision.
[[noreturn]] void fatal(std::string message,
                        std::source_location where = std::source_location::current());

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

}  // namespace prover_jets::utils
