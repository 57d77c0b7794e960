/*
 * Keeps three tries on the NockStack: battery to its registered paths, root core to its root
 * paths, and path to its battery chains. A lookup reads the core's battery at axis 2 and returns
 * the first of that battery's paths with a chain the core matches. Batteries::matches walks the
 * chain's parent axes with slot_pointer and compares batteries through unifying equality.
 * Registration edits a copy of the record and publishes a new one only on success. The preserve
 * functions move the record, its tries, and the top frame's list nodes and chain links into the
 * frame below.
 */
#include "vm/jets/cold.h"

#include <bit>

#include "vm/jets/links.h"
#include "vm/panic.h"
#include "vm/unifying_equality.h"

namespace vm::jets::cold {
namespace {

// Pointer-equal nouns return at once; otherwise unifying equality gets the two words' addresses
// and may rewrite one to share the other, so callers pass words they own.
bool equal(NockStack& stack, Noun* a, Noun* b) {
  return a->is_same(*b) || unifying_equality::unifying_equality(stack, a, b);
}

// Walks from `noun` along the bits below `top`, highest first (0: head, 1:
// tail); null when the walk meets an atom.
template <class BitAt>
Noun* walk(Noun* noun, uint64_t top, BitAt bit_at) {
  // Counts down from top - 1, skipping the axis's leading 1, which names `noun` itself: axis 6
  // (0b110) has top 2, so bit 1 picks the tail and bit 0 then picks its head.
  for (uint64_t bit = top; bit-- > 0;) {
    if (!noun->is_cell()) return nullptr;
    const noun::Cell cell = noun->as_cell_unchecked();
    noun = bit_at(bit) ? cell.tail_pointer() : cell.head_pointer();
  }
  return noun;
}

// The word that holds the noun at `axis` inside `*noun`, so that unifying
// equality can rewrite it in place; null when the axis is 0 or walks through an
// atom. Direct axes skip the bit view.
Noun* slot_pointer(Noun* noun, Noun axis) {
  if (axis.is_direct()) {
    const uint64_t bits = axis.raw();
    if (bits == 0) return nullptr;
    const auto bit_at = [bits](uint64_t bit) { return ((bits >> bit) & 1) != 0; };
    // Top is the index of the highest set bit: axis 2 gives 63 - 62 = 1, one step on bit 0 (the
    // head); axis 1 gives no steps and returns `noun`.
    return walk(noun, 63 - std::countl_zero(bits), bit_at);
  }
  const noun::Atom atom = axis.as_atom_unchecked();
  const auto bits = atom.as_bitslice();
  const auto top = bits.highest_one();
  if (!top) return nullptr;
  return walk(noun, *top, [&bits](uint64_t bit) { return bits[bit]; });
}

std::optional<Noun> slot(Noun noun, Noun axis) {
  if (!axis.is_atom()) return std::nullopt;
  const Noun* found = slot_pointer(&noun, axis);
  return found ? std::optional<Noun>(*found) : std::nullopt;
}

template <class T>
StackList<T> lookup(NockStack& stack, hamt::Hamt<StackList<T>> trie, Noun key) {
  // A key with no entry reads as an empty list, so callers need not tell the two apart.
  return trie.lookup(stack, &key).value_or(StackList<T>{});
}

template <class T>
hamt::Hamt<StackList<T>> prepend_at(NockStack& stack, hamt::Hamt<StackList<T>> trie, Noun key,
                                    T value) {
  // The new node's tail is the list already there, so entries under one key pile up newest first;
  // the trie that insert returns holds the change, so callers must keep it.
  const StackList<T> list = lookup(stack, trie, key).prepend(stack, value);
  return trie.insert(stack, &key, list);
}

// The first chain of `path` that `core` is an instance of.
Batteries* first_match(NockStack& stack, const ColdMem& indexes, Noun path, Noun core) {
  for (auto* node = lookup(stack, indexes.path_to_batteries, path).head; node; node = node->next) {
    if (node->value->matches(stack, core)) return node->value;
  }
  return nullptr;
}

template <class T>
void preserve_nodes(StackList<T>& list, NockStack& stack) {
  using Node = typename StackList<T>::Node;
  preserve_links(list.head, stack, &Node::next, [&](Node& node) {
    using mem::preserve;
    preserve(node.value, stack);
  });
}

}  // namespace

bool Batteries::matches(NockStack& stack, Noun core) {
  // `at` is the word for the current link's part of the core: the core itself at first, then each
  // parent reached through the link's parent axis.
  bool root_matched = false;
  Noun* at = &core;
  for (Batteries* link = this; link != nullptr; link = link->parent_batteries) {
    if (root_matched) panic("cold: core matched to root, but more data remains in path");
    // A root link compares the whole remaining noun, not just its head, and must be the last link.
    if (link->parent_axis.raw() == 0) {
      if (!equal(stack, &link->battery, at)) return false;
      root_matched = true;
      continue;
    }
    if (!at->is_cell()) return false;
    // A core's battery is its head (axis 2), compared through the head's own word so unifying
    // equality can rewrite inside `core`.
    if (!equal(stack, &link->battery, at->as_cell_unchecked().head_pointer())) return false;
    // The pointer stays inside the core for the next comparison; axis 0 or an atom on the way
    // fails the match.
    at = slot_pointer(at, link->parent_axis);
    if (at == nullptr) return false;
  }
  if (!root_matched) panic("cold: core matched exactly, but never matched root");
  return true;
}

Cold Cold::new_(NockStack& stack) {
  auto* mem = reinterpret_cast<ColdMem*>(stack.raw_alloc(sizeof(ColdMem) / 8));
  *mem = {hamt::Hamt<NounList>::new_(stack), hamt::Hamt<NounList>::new_(stack),
          hamt::Hamt<BatteriesList>::new_(stack)};
  return Cold(mem);
}

Cold Cold::from_vecs(NockStack& stack, std::vector<std::pair<Noun, NounList>> batteries,
                     std::vector<std::pair<Noun, NounList>> roots,
                     std::vector<std::pair<Noun, BatteriesList>> paths) {
  Cold cold = new_(stack);
  for (auto& [key, list] : batteries) {
    cold.mem_->battery_to_paths = cold.mem_->battery_to_paths.insert(stack, &key, list);
  }
  for (auto& [key, list] : roots) {
    cold.mem_->root_to_paths = cold.mem_->root_to_paths.insert(stack, &key, list);
  }
  for (auto& [key, list] : paths) {
    cold.mem_->path_to_batteries = cold.mem_->path_to_batteries.insert(stack, &key, list);
  }
  return cold;
}

std::optional<Noun> Cold::matches(NockStack& stack, Noun& core) const {
  if (mem_ == nullptr) return std::nullopt;
  const auto battery = slot(core, noun::D(2));
  if (!battery) return std::nullopt;
  // Only battery-index paths are tried, so a core registered only as a root is not found here.
  for (auto* path = lookup(stack, mem_->battery_to_paths, *battery).head; path; path = path->next) {
    if (first_match(stack, *mem_, path->value, core) != nullptr) return path->value;
  }
  return std::nullopt;
}

BatteriesList Cold::chains(NockStack& stack, Noun path) const {
  if (mem_ == nullptr) return {};
  return lookup(stack, mem_->path_to_batteries, path);
}

std::expected<bool, RegisterError> Cold::register_(NockStack& stack, Noun core, Noun parent_axis,
                                                   Noun chum) {
  // Changes go into this copy; every error or false return comes before the record is published,
  // leaving `mem_` untouched.
  ColdMem next = indexes();
  if (parent_axis.raw() == 0) {
    // A root's path is [chum 0]; it counts as registered when a path under this root core equals
    // it.
    Noun root_path = noun::Cell::new_(stack, chum, noun::D(0));
    for (auto* path = lookup(stack, next.root_to_paths, core).head; path; path = path->next) {
      if (equal(stack, &path->value, &root_path)) return false;
    }
    auto* link = reinterpret_cast<Batteries*>(stack.raw_alloc(sizeof(Batteries) / 8));
    *link = {core, noun::D(0), nullptr};
    next.path_to_batteries = prepend_at(stack, next.path_to_batteries, root_path, link);
    next.root_to_paths = prepend_at(stack, next.root_to_paths, core, root_path);
  } else {
    const auto battery = slot(core, noun::D(2));
    const auto parent = slot(core, parent_axis);
    if (!battery || !parent) return std::unexpected(RegisterError::BadClue);
    const NounList known = lookup(stack, next.battery_to_paths, *battery);
    for (auto* path = known.head; path; path = path->next) {
      if (!path->value.is_cell()) continue;
      Noun head = path->value.as_cell_unchecked().head();
      // Counts as registered only when the name agrees and the core matches a chain under that
      // path; the same battery under another name still registers.
      if (equal(stack, &head, &chum) && first_match(stack, next, path->value, core) != nullptr) {
        return false;
      }
    }
    const auto parent_battery = slot(*parent, noun::D(2));
    if (!parent_battery) return std::unexpected(RegisterError::BadClue);

    bool registered = false;
    // For each parent path whose chain the parent matches, files [chum parent-path] with a link to
    // that parent chain, so one call can add several paths.
    const auto register_under = [&](NounList parent_paths) {
      for (auto* path = parent_paths.head; path; path = path->next) {
        Batteries* parent_chain = first_match(stack, next, path->value, *parent);
        if (parent_chain == nullptr) continue;
        const Noun new_path = noun::Cell::new_(stack, chum, path->value);
        auto* link = reinterpret_cast<Batteries*>(stack.raw_alloc(sizeof(Batteries) / 8));
        *link = {*battery, parent_axis, parent_chain};
        next.path_to_batteries = prepend_at(stack, next.path_to_batteries, new_path, link);
        next.battery_to_paths = prepend_at(stack, next.battery_to_paths, *battery, new_path);
        registered = true;
      }
    };
    // A parent registered as a child is found through its battery, a parent that is a root core
    // through the root index; both are tried.
    register_under(lookup(stack, indexes().battery_to_paths, *parent_battery));
    register_under(lookup(stack, next.root_to_paths, *parent));
    if (!registered) return std::unexpected(RegisterError::ParentNotFound);
  }
  // The record goes into fresh memory, so a handle copied earlier still points at the old record.
  auto* mem = reinterpret_cast<ColdMem*>(stack.raw_alloc(sizeof(ColdMem) / 8));
  *mem = next;
  mem_ = mem;
  return true;
}

void preserve(Batteries*& chain, NockStack& stack) {
  preserve_links(chain, stack, &Batteries::parent_batteries, [&](Batteries& link) {
    mem::preserve(link.battery, stack);
    mem::preserve(link.parent_axis, stack);
  });
}

void preserve(NounList& list, NockStack& stack) { preserve_nodes(list, stack); }
void preserve(BatteriesList& list, NockStack& stack) { preserve_nodes(list, stack); }

void preserve(Cold& cold, NockStack& stack) {
  if (cold.mem_ == nullptr || !stack.is_in_frame(cold.mem_)) return;
  // The record is copied into the frame below first, then its tries are preserved through the copy
  // and the handle repointed.
  auto* copy = reinterpret_cast<ColdMem*>(stack.raw_alloc_in_previous_frame(sizeof(ColdMem) / 8));
  *copy = *cold.mem_;
  hamt::preserve(copy->battery_to_paths, stack);
  hamt::preserve(copy->root_to_paths, stack);
  hamt::preserve(copy->path_to_batteries, stack);
  cold.mem_ = copy;
}

std::optional<Noun> NounListIterator::next() {
  // Each call takes one head off the list; 0 ends it.
  if (rest_.is_cell()) {
    const noun::Cell cell = rest_.as_cell_unchecked();
    rest_ = cell.tail();
    return cell.head();
  }
  if (rest_.raw() != 0) panic("Improper list terminator: " + noun::debug_string(rest_));
  return std::nullopt;
}

}  // namespace vm::jets::cold
