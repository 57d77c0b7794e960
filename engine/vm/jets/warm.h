#pragma once
// Warm state: the index the interpreter asks at every Nock 9 whether a jet
// replaces the arm about to run. It maps an arm's formula to the jets filed
// under it, each with the battery chain a core must match for the jet to apply.
// It is built by joining the hot rows with the cold registrations, and rebuilt
// whenever a new core is registered. Persistent: an old handle stays valid, so
// it can sit in an evaluation snapshot.

#include <optional>

#include "vm/hamt.h"
#include "vm/jets.h"
#include "vm/jets/cold.h"
#include "vm/jets/hot.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::warm {

using mem::NockStack;
using noun::Noun;

struct WarmEntry {
  Jet jet;
  // The chain a core must match; null for an entry that applies to any core.
  cold::Batteries* batteries;
  Noun path;
  WarmEntry* next;
  bool test;
};

// The entries of one formula, first row first.
struct WarmEntries {
  WarmEntry* head = nullptr;
};
void preserve(WarmEntries& entries, NockStack& stack);

// What find_jet gives for a matching entry: the jet, its row's path, whether
// it is a test jet, and the chain the core matched (null: any core).
struct FoundJet {
  Jet jet;
  Noun path;
  bool test;
  const cold::Batteries* batteries;
};

class Warm {
 public:
  // The default handle is the empty state.
  Warm() = default;

  // For every hot row whose path is registered in `cold`, the row's jet filed
  // under the arm formula at the row's axis of each registered battery. A row
  // is a test jet when its path is in `test_jets`.
  static Warm init(NockStack& stack, const cold::Cold& cold, const hot::Hot& hot,
                   hamt::Hamt<Noun> test_jets);

  // This state with `jet` in front of `formula`'s entries, applying to every
  // core that runs the formula: jets for formulas that no registered core
  // carries (tests, benchmarks).
  Warm with_entry(NockStack& stack, Noun formula, Jet jet, Noun path, bool test) const;

  // The first entry of `formula` whose chain `core` matches. Unifying equality
  // may rewrite either word to an equal noun.
  std::optional<FoundJet> find_jet(NockStack& stack, Noun& core, Noun& formula) const {
    if (trie_.root() == nullptr) return std::nullopt;
    return find_in_trie(stack, core, formula);
  }

  // The trie's root record; null for the default empty state.
  const hamt::Stem* root() const { return trie_.root(); }

 private:
  friend void preserve(Warm& warm, NockStack& stack);
  explicit Warm(hamt::Hamt<WarmEntries> trie) : trie_(trie) {}
  Warm prepend(NockStack& stack, Noun formula, WarmEntry entry) const;
  std::optional<FoundJet> find_in_trie(NockStack& stack, Noun& core, Noun& formula) const;

  hamt::Hamt<WarmEntries> trie_;
};

// Copies the trie and the entries, chains and nouns of the top frame into the
// frame below.
void preserve(Warm& warm, NockStack& stack);

}  // namespace vm::jets::warm
