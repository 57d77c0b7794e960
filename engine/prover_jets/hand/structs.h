#pragma once
// Hoon maps read in place. A map is a treap: ~ when empty, else [n l r] with
// the entry n = [key value] and the sub-maps l and r, ordered by the key's mug
// (ties broken by tree order). A sub-map that is an atom counts as absent.

#include <optional>
#include <vector>

#include "vm/mem.h"
#include "vm/noun.h"

namespace prover_jets::hand::structs {

// One node of a non-empty map.
struct HoonMap {
  vm::noun::Noun node;
  std::optional<vm::noun::Noun> left;
  std::optional<vm::noun::Noun> right;

  // The value stored under `key`, or none. A malformed node met on the way
  // ends the search with none. Comparing keys may make equal parts of `key`
  // and the stored key shared, so both must live on `stack`.
  std::optional<vm::noun::Noun> get(vm::mem::NockStack& stack, vm::noun::Noun key) const;
};

// Every entry of a map, pre-order (a node's entry, then its left sub-map, then
// its right one); malformed sub-maps are skipped.
class HoonMapIter {
 public:
  // An atom gives a walk that yields nothing.
  explicit HoonMapIter(vm::noun::Noun map);

  // The next entry noun [key value], as it is, or none at the end.
  std::optional<vm::noun::Noun> next();

 private:
  // Sub-maps still to walk, the next on top; atoms stand for absent ones.
  std::vector<vm::noun::Noun> pending_;
};

}  // namespace prover_jets::hand::structs
