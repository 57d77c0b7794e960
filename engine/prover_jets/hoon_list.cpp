/*
 * Converts between Hoon lists and vectors. each_item walks a list to its 0 terminator and calls
 * take on every head, which the two readers use to fill vectors. The writers cons items from last
 * to first, so the list comes out in vector order.
 */
#include "prover_jets/hoon_list.h"

namespace prover_jets::hoon_list {
namespace {

using vm::jets::BAIL_EXIT;
using vm::noun::Noun;

// Calls take(item) for each item of the list; BAIL_EXIT when a tail is neither
// a cell nor 0, or when take refuses an item.
template <class Take>
std::expected<void, vm::jets::JetErr> each_item(Noun list, Take take) {
  // Only the direct atom 0 ends the list; any other atom tail is improper.
  while (!(list.is_direct() && list.as_direct_unchecked().data() == 0)) {
    if (!list.is_cell()) return std::unexpected(BAIL_EXIT);
    const auto cell = list.as_cell_unchecked();
    // A refused item stops the walk at once, so earlier items already taken are discarded along
    // with the vector.
    if (!take(cell.head())) return std::unexpected(BAIL_EXIT);
    list = cell.tail();
  }
  return {};
}

}  // namespace

std::expected<std::vector<form::poly::Belt>, vm::jets::JetErr> hoon_list_to_vecbelt(Noun list) {
  std::vector<form::poly::Belt> belts;
  const auto walked = each_item(list, [&belts](Noun item) {
    if (!item.is_atom()) return false;
    const auto word = item.as_atom_unchecked().as_u64();
    // as_u64 gives none for an atom wider than one word. No reduction modulo p is done, so a word
    // at or above p is kept as it is.
    if (!word) return false;
    belts.emplace_back(*word);
    return true;
  });
  if (!walked) return std::unexpected(walked.error());
  return belts;
}

std::expected<std::vector<Noun>, vm::jets::JetErr> hoon_list_to_vecnoun(Noun list) {
  std::vector<Noun> nouns;
  const auto walked = each_item(list, [&nouns](Noun item) {
    // take always accepts, so only an improper list fails.
    nouns.push_back(item);
    return true;
  });
  if (!walked) return std::unexpected(walked.error());
  return nouns;
}

vm::noun::Atom belt_to_atom(vm::mem::NockStack& stack, form::poly::Belt belt) {
  return vm::noun::Atom::new_from_u64(stack, belt.value);
}

Noun vec_to_hoon_list(vm::mem::NockStack& stack, std::span<const form::poly::Belt> belts) {
  Noun list = vm::noun::D(0);
  // i-- > 0 counts down from size - 1 to 0 and runs zero times for an empty span. For example,
  // size 3 visits 2, 1, 0, and each item is consed onto the front.
  for (size_t i = belts.size(); i-- > 0;) {
    list = vm::noun::Cell::new_(stack, belt_to_atom(stack, belts[i]), list);
  }
  return list;
}

Noun vecnoun_to_hoon_list(vm::mem::NockStack& stack, std::span<const Noun> nouns) {
  Noun list = vm::noun::D(0);
  for (size_t i = nouns.size(); i-- > 0;) list = vm::noun::Cell::new_(stack, nouns[i], list);
  return list;
}

}  // namespace prover_jets::hoon_list
