#pragma once
// Cold state: which cores the running kernel has declared jettable through
// %fast hints, and under which paths.
//
// A path is a Hoon list of names, the core's own name first and its root's
// last: a root registered as r has the path [r 0], a core named n under a
// parent registered at q has [n q]. A registered core is identified by a battery
// chain: its battery, then link by link the batteries of its parents (each at a
// parent axis of the core below it), ending at a root link that holds the whole
// root core.
//
// Everything is persistent and lives on the NockStack: registration builds new
// list nodes and trie paths and replaces the `Cold` handle, so an old handle
// (an evaluation snapshot) stays valid and rollback is free.

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "vm/hamt.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::cold {

using mem::NockStack;
using noun::Noun;

// One link of a battery chain. A root link has parent axis 0, holds the whole
// root core in `battery` and has no parent.
struct Batteries {
  Noun battery;
  Noun parent_axis;
  Batteries* parent_batteries;

  // Whether `core` is an instance of the chain starting at this link: its
  // battery and every parent's battery equal the links', up to an equal root.
  // Fatal for a chain with a link after its root or without a root.
  bool matches(NockStack& stack, Noun core);
};

// A singly linked list on the NockStack, newest first; one word, copied freely.
template <class T>
struct StackList {
  struct Node {
    T value;
    Node* next;
  };
  Node* head = nullptr;

  StackList prepend(NockStack& stack, T value) const {
    auto* node = reinterpret_cast<Node*>(stack.raw_alloc(sizeof(Node) / 8));
    *node = {value, head};
    return StackList{node};
  }
};
using NounList = StackList<Noun>;
using BatteriesList = StackList<Batteries*>;

// Copies the links of the top frame into the frame below; links deeper down
// are shared.
void preserve(Batteries*& chain, NockStack& stack);
// Copies the nodes of the top frame, with their values, into the frame below;
// older nodes never point at younger ones, so the walk stops at the first
// node lying deeper.
void preserve(NounList& list, NockStack& stack);
void preserve(BatteriesList& list, NockStack& stack);

enum class RegisterError : uint8_t {
  // The core or its parent lacks an axis that registration needs.
  BadClue,
  // No registered path's chain matches the parent.
  ParentNotFound,
};

// The three indexes.
struct ColdMem {
  hamt::Hamt<NounList> battery_to_paths;
  hamt::Hamt<NounList> root_to_paths;
  hamt::Hamt<BatteriesList> path_to_batteries;
};

class Cold {
 public:
  // The default handle reads as a state with no registration.
  Cold() = default;
  static Cold new_(NockStack& stack);
  // A state holding the given (key, list) entries of the battery, root and path
  // indexes, inserted in vector order (a host restoring a snapshot).
  static Cold from_vecs(NockStack& stack, std::vector<std::pair<Noun, NounList>> batteries,
                        std::vector<std::pair<Noun, NounList>> roots,
                        std::vector<std::pair<Noun, BatteriesList>> paths);

  // The registered path of `core`, found through its battery; roots are not
  // found this way. `core` may be rewritten to an equal noun.
  std::optional<Noun> matches(NockStack& stack, Noun& core) const;

  // Registers `core` under `chum` at `parent_axis` (0: a root). True when
  // registered anew, false when it already was.
  std::expected<bool, RegisterError> register_(NockStack& stack, Noun core, Noun parent_axis,
                                               Noun chum);

  // The chains registered under `path`; empty when none.
  BatteriesList chains(NockStack& stack, Noun path) const;

  const ColdMem* mem() const { return mem_; }

 private:
  friend void preserve(Cold& cold, NockStack& stack);
  explicit Cold(ColdMem* mem) : mem_(mem) {}
  ColdMem indexes() const { return mem_ == nullptr ? ColdMem{} : *mem_; }

  ColdMem* mem_ = nullptr;
};

// Copies the record and whatever of its tries lies in the top frame into the
// frame below.
void preserve(Cold& cold, NockStack& stack);

// The items of a Hoon list noun. A list ending in an atom other than 0 is fatal:
// "Improper list terminator: " and the terminator's debug form.
class NounListIterator {
 public:
  explicit NounListIterator(Noun list) : rest_(list) {}
  std::optional<Noun> next();

 private:
  Noun rest_;
};

}  // namespace vm::jets::cold
