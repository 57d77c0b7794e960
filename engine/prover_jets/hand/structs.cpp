/*
 * Looks up keys in Hoon treaps and walks their entries, reading nodes in place. get descends from
 * a node: at each node it first tests equality, then picks the left or right branch with
 * comes_first. HoonMapIter keeps its own stack of sub-maps and yields entries pre-order.
 */
#include "prover_jets/hand/structs.h"

#include "prover_jets/hand/convert.h"
#include "vm/jets/sort.h"
#include "vm/mug.h"
#include "vm/unifying_equality.h"

namespace prover_jets::hand::structs {
namespace {

using vm::noun::Noun;

// Whether `key` comes before `other` in the map's order: by mug, then by tree
// order. The caller has ruled out equality.
bool comes_first(vm::mem::NockStack& stack, Noun key, uint32_t key_mug, Noun other) {
  // The stored key's mug is recomputed at every node visited, while get computes the search key's
  // mug once.
  const uint32_t other_mug = vm::mug::mug_u32(stack, other);
  if (key_mug != other_mug) return key_mug < other_mug;
  const Noun order = vm::jets::sort::util::dor(stack, key, other);
  // dor answers with a loobean, so only the direct atom 0 (yes) counts as coming first.
  return order.is_direct() && order.as_direct_unchecked().data() == 0;
}

}  // namespace

std::optional<Noun> HoonMap::get(vm::mem::NockStack& stack, Noun key) const {
  const uint32_t key_mug = vm::mug::mug_u32(stack, key);
  HoonMap at = *this;
  while (true) {
    if (!at.node.is_cell()) return std::nullopt;
    const auto entry = at.node.as_cell_unchecked();
    Noun stored = entry.head();
    Noun wanted = key;
    // Copies are passed because unifying_equality takes pointers it may rewrite to share equal
    // parts. The entry's own head stays as read.
    if (vm::unifying_equality::unifying_equality(stack, &wanted, &stored)) return entry.tail();
    const std::optional<Noun> side =
        comes_first(stack, key, key_mug, entry.head()) ? at.left : at.right;
    if (!side) return std::nullopt;
    const auto next = convert::to_hoon_map(*side);
    if (!next) return std::nullopt;
    at = *next;
  }
}

HoonMapIter::HoonMapIter(Noun map) {
  // An atom map pushes nothing, so next returns none at once.
  if (map.is_cell()) pending_.push_back(map);
}

std::optional<Noun> HoonMapIter::next() {
  while (!pending_.empty()) {
    const Noun top = pending_.back();
    // Atoms pushed for absent branches, and cells whose tail is not [l r], are dropped here
    // without yielding anything.
    if (!top.is_cell() || !top.as_cell_unchecked().tail().is_cell()) {
      pending_.pop_back();
      continue;
    }
    const auto node = top.as_cell_unchecked();
    const auto branches = node.tail().as_cell_unchecked();
    // The top is replaced with the right branch and the left is pushed above it, so the left
    // sub-map is walked before the right.
    pending_.back() = branches.tail();
    pending_.push_back(branches.head());
    return node.head();
  }
  return std::nullopt;
}

}  // namespace prover_jets::hand::structs
