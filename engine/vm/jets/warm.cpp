/*
 * Builds and queries the warm index, a persistent HAMT that maps a formula to a singly linked list
 * of WarmEntry nodes allocated on the NockStack. init and with_entry both go through prepend,
 * which links a new node in front of the formula's list and inserts the new head. find_in_trie
 * walks that list in order. preserve copies the trie, and each node's path and battery chain, into
 * the frame below.
 */
#include "vm/jets/warm.h"

#include "vm/jets/links.h"
#include "vm/panic.h"

namespace vm::jets::warm {
namespace {

// The noun at `axis` inside `battery`; none when the walk meets an atom.
std::optional<Noun> arm_formula(Noun battery, Noun axis) {
  // The row's axis is read as an atom without a check.
  const auto found = battery.raw_slot(axis.as_atom_unchecked());
  return found ? std::optional<Noun>(*found) : std::nullopt;
}

}  // namespace

Warm Warm::prepend(NockStack& stack, Noun formula, WarmEntry entry) const {
  // The old list is linked, not copied, so earlier Warm handles still see it unchanged. The entry
  // prepended last is the first one tried.
  entry.next = trie_.lookup(stack, &formula).value_or(WarmEntries{}).head;
  auto* node = reinterpret_cast<WarmEntry*>(stack.raw_alloc(sizeof(WarmEntry) / 8));
  *node = entry;
  return Warm(trie_.insert(stack, &formula, WarmEntries{node}));
}

Warm Warm::init(NockStack& stack, const cold::Cold& cold, const hot::Hot& hot,
                hamt::Hamt<Noun> test_jets) {
  Warm warm(hamt::Hamt<WarmEntries>::new_(stack));
  for (const hot::HotNode* row = hot.head; row != nullptr; row = row->next) {
    Noun path = row->path;
    const bool test = test_jets.lookup(stack, &path).has_value();
    for (auto* chain = cold.chains(stack, path).head; chain; chain = chain->next) {
      if (chain->value == nullptr) panic("IMPOSSIBLE: empty battery entry in cold state");
      const auto formula = arm_formula(chain->value->battery, row->axis);
      // A battery that lacks the row's axis has no arm to jet.
      if (!formula) continue;
      warm = warm.prepend(stack, *formula, {row->jet, chain->value, path, nullptr, test});
    }
  }
  return warm;
}

Warm Warm::with_entry(NockStack& stack, Noun formula, Jet jet, Noun path, bool test) const {
  // The default handle has no trie yet, so one is made before inserting.
  const Warm base = trie_.root() == nullptr ? Warm(hamt::Hamt<WarmEntries>::new_(stack)) : *this;
  return base.prepend(stack, formula, {jet, nullptr, path, nullptr, test});
}

std::optional<FoundJet> Warm::find_in_trie(NockStack& stack, Noun& core, Noun& formula) const {
  const auto entries = trie_.lookup(stack, &formula);
  if (!entries) return std::nullopt;
  for (WarmEntry* entry = entries->head; entry != nullptr; entry = entry->next) {
    // A null chain accepts any core; matches may rewrite `core`.
    if (entry->batteries == nullptr || entry->batteries->matches(stack, core)) {
      return FoundJet{entry->jet, entry->path, entry->test, entry->batteries};
    }
  }
  return std::nullopt;
}

void preserve(WarmEntries& entries, NockStack& stack) {
  preserve_links(entries.head, stack, &WarmEntry::next, [&](WarmEntry& entry) {
    mem::preserve(entry.path, stack);
    cold::preserve(entry.batteries, stack);
  });
}

void preserve(Warm& warm, NockStack& stack) { hamt::preserve(warm.trie_, stack); }

}  // namespace vm::jets::warm
