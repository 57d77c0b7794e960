/*
 * Converts the cold jet state to and from the noun a checkpoint stores, and builds checkpoints.
 * Writing walks each trie and linked list, prepending onto list nouns on the NockStack. Reading
 * splits the triple and rebuilds stack-allocated lists and Batteries chains. It then hands the
 * entry vectors to Cold::from_vecs. A malformed noun panics rather than returning an error.
 */
#include "nockhost/app/save.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vm/hamt.h"
#include "vm/panic.h"

namespace nockhost::app::save {
namespace {

using vm::hamt::Hamt;
using vm::hamt::HamtIter;
using vm::jets::cold::Batteries;
using vm::jets::cold::BatteriesList;
using vm::jets::cold::Cold;
using vm::jets::cold::NounList;
using vm::mem::NockStack;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

Noun prepend(NockStack& stack, Noun item, Noun list) { return Cell::new_(stack, item, list); }

// Prepending while walking from the head reverses the list, so a, b, c becomes [c b a 0].
Noun noun_list(NockStack& stack, NounList list) {
  Noun out = D(0);
  for (auto* node = list.head; node != nullptr; node = node->next) out = prepend(stack, node->value, out);
  return out;
}

// Walks from a link up through parent_batteries, so the written list starts with the outermost
// parent and ends with the starting link.
Noun chain_list(NockStack& stack, const Batteries* chain) {
  Noun out = D(0);
  for (; chain != nullptr; chain = chain->parent_batteries) {
    out = prepend(stack, Cell::new_(stack, chain->battery, chain->parent_axis), out);
  }
  return out;
}

Noun chains_list(NockStack& stack, BatteriesList chains) {
  Noun out = D(0);
  for (auto* node = chains.head; node != nullptr; node = node->next) {
    out = prepend(stack, chain_list(stack, node->value), out);
  }
  return out;
}

// [[key value-list] ...] for every entry of a trie, last visited first.
template <class T, class ValueNoun>
Noun table_noun(NockStack& stack, Hamt<T> trie, ValueNoun value_noun) {
  Noun out = D(0);
  // An empty trie has no root, so no iterator is built and the table is 0.
  if (trie.root() == nullptr) return out;
  HamtIter<T> entries(trie);
  while (const auto leaf = entries.next()) {
    for (const auto& pair : *leaf) {
      out = prepend(stack, Cell::new_(stack, pair.key, value_noun(stack, pair.value)), out);
    }
  }
  return out;
}

[[noreturn]] void malformed(std::string_view what) {
  vm::panic("Could not load cold state from snapshot" + std::string(what));
}

Cell expect_cell(Noun noun) {
  const auto cell = noun.as_cell();
  if (!cell) malformed(": NotCell");
  return *cell;
}

// The items of a null-terminated list, in list order.
std::vector<Noun> items(Noun list) {
  std::vector<Noun> out;
  vm::jets::cold::NounListIterator walk(list);
  while (const auto item = walk.next()) out.push_back(*item);
  return out;
}

NounList read_noun_list(NockStack& stack, Noun list) {
  NounList out;
  // Prepending again undoes the stored reversal, so [c b a 0] reads back as a, b, c.
  for (Noun item : items(list)) out = out.prepend(stack, item);
  return out;
}

// The first item is the outermost parent, and each new record points at the previous one. For a
// stored [p q 0], q's record has parent p and is the one returned.
Batteries* read_chain(NockStack& stack, Noun list) {
  Batteries* chain = nullptr;
  for (Noun item : items(list)) {
    const Cell link = expect_cell(item);
    // The parent axis must be an atom; the battery may be any noun.
    if (!link.tail().is_atom()) malformed(": NotAtom");
    // raw_alloc counts 8-byte words, hence the division.
    auto* record = reinterpret_cast<Batteries*>(stack.raw_alloc(sizeof(Batteries) / 8));
    *record = {link.head(), link.tail(), chain};
    chain = record;
  }
  return chain;
}

BatteriesList read_chains(NockStack& stack, Noun list) {
  BatteriesList out;
  for (Noun item : items(list)) out = out.prepend(stack, read_chain(stack, item));
  return out;
}

// The (key, value) entries of a table, in reverse list order.
template <class T, class ReadValue>
std::vector<std::pair<Noun, T>> read_table(NockStack& stack, Noun list, ReadValue read_value) {
  std::vector<std::pair<Noun, T>> out;
  for (Noun item : items(list)) {
    const Cell entry = expect_cell(item);
    out.emplace_back(entry.head(), read_value(stack, entry.tail()));
  }
  // Entries were written last visited first, so reversing gives from_vecs the trie's visit order.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

Noun cold_state_noun(NockStack& stack, const Cold& cold) {
  // A Cold without memory is saved as three empty tables.
  const vm::jets::cold::ColdMem tries = cold.mem() == nullptr ? vm::jets::cold::ColdMem{} : *cold.mem();
  const Noun batteries = table_noun(stack, tries.battery_to_paths, noun_list);
  const Noun roots = table_noun(stack, tries.root_to_paths, noun_list);
  const Noun paths = table_noun(stack, tries.path_to_batteries, chains_list);
  return Cell::new_tuple(stack, {batteries, roots, paths});
}

Cold cold_from_noun(NockStack& stack, Noun cold_state) {
  // The triple is right-nested as [L1 [L2 L3]], hence the two cell checks.
  const Cell tables = expect_cell(cold_state);
  const Cell rest = expect_cell(tables.tail());
  auto batteries = read_table<NounList>(stack, tables.head(), read_noun_list);
  auto roots = read_table<NounList>(stack, rest.head(), read_noun_list);
  auto paths = read_table<BatteriesList>(stack, rest.tail(), read_chains);
  return Cold::from_vecs(stack, std::move(batteries), std::move(roots), std::move(paths));
}

SaveableCheckpoint SaveableCheckpoint::new_(NockStack& stack, const KernelHash& kernel_hash,
                                            uint64_t event_number, Noun kernel_state, const Cold& cold) {
  noun::slab::NounSlab slab;
  // The cold noun exists only in the stack's current frame; this copy is what the checkpoint
  // keeps.
  const Noun cold_copy = slab.copy_into(cold_state_noun(stack, cold));
  const Noun state_copy = slab.copy_into(kernel_state);
  slab.set_root(Cell::new_(slab, state_copy, cold_copy));
  return SaveableCheckpoint{std::move(slab), kernel_hash, event_number};
}

}  // namespace nockhost::app::save
