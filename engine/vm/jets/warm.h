#pragma once
// Warm state: the index the interpreter asks at every Nock 9 whether a jet
// replaces the arm about to run. It is a persistent list on the NockStack,
// newest entry first, keyed by the arm's formula; extending it leaves the old
// state valid, so it can sit in an evaluation snapshot.

#include <cstdint>
#include <optional>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::warm {

struct WarmEntry {
  Jet jet;
  noun::Noun formula;
  noun::Noun path;
  uint64_t test;  // 1: compare the jet's product with the formula's on every call
  const WarmEntry* next;
};

// What find_jet gives for a matching entry.
struct FoundJet {
  Jet jet;
  noun::Noun path;
  bool test;
};

class Warm {
 public:
  Warm() = default;

  // This state with one more entry in front, allocated in the current frame.
  Warm with_entry(mem::NockStack& stack, noun::Noun formula, Jet jet, noun::Noun path,
                  bool test) const;

  // The first entry whose formula equals `formula` (unifying equality may
  // redirect either word). The core is passed for matching against registered
  // batteries.
  std::optional<FoundJet> find_jet(mem::NockStack& stack, noun::Noun& core,
                                   noun::Noun& formula) const {
    if (head_ == nullptr) return std::nullopt;
    return find_in_entries(stack, core, formula);
  }

  const WarmEntry* head() const { return head_; }

 private:
  friend void preserve(Warm& warm, mem::NockStack& stack);
  explicit Warm(const WarmEntry* head) : head_(head) {}
  std::optional<FoundJet> find_in_entries(mem::NockStack& stack, noun::Noun& core,
                                          noun::Noun& formula) const;
  const WarmEntry* head_ = nullptr;
};

// Copies the entries that lie in the top frame, with their nouns, into the
// frame below. Older entries never point into a younger frame, so the walk
// stops at the first entry outside the top frame.
void preserve(Warm& warm, mem::NockStack& stack);

}  // namespace vm::jets::warm
