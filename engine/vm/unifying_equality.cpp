/*
 * Compares two nouns on the NockStack, using a Pair work list held in a frame of its own. As each
 * allocated part is proved equal, unify points the junior reference at the senior noun.
 * senior_pointer_first ranks two addresses by walking the frame chain down from the top frame,
 * taking each frame's bounds from the pointers saved in the frame it sits on.
 */
#include "vm/unifying_equality.h"

#include <algorithm>
#include <cstring>

#include "vm/panic.h"

namespace vm::unifying_equality {
namespace {

// Two noun words still to compare.
struct Pair {
  Noun* a;
  Noun* b;
};

bool mugs_differ(noun::Allocated x, noun::Allocated y) {
  const auto x_mug = x.cached_mug();
  const auto y_mug = y.cached_mug();
  // A missing mug proves nothing; only two present, different mugs settle inequality.
  return x_mug && y_mug && *x_mug != *y_mug;
}

bool same_atom(noun::IndirectAtom x, noun::IndirectAtom y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * 8) == 0;
}

// Rewrites the reference to the junior of two equal allocated nouns.
void unify(const mem::NockStack& stack, Noun* a, Noun* b) {
  const uint64_t* x = a->as_allocated_unchecked().to_raw_pointer();
  const uint64_t* y = b->as_allocated_unchecked().to_raw_pointer();
  if (!stack.is_in_stack(x) || !stack.is_in_stack(y)) {
    panic("unifying_equality: noun outside the NockStack");
  }
  // senior_pointer_first returns the address to replace, so the word that holds it receives the
  // other noun.
  if (senior_pointer_first(stack, x, y) == x) {
    *a = *b;
  } else {
    *b = *a;
  }
}

}  // namespace

const uint64_t* senior_pointer_first(const mem::NockStack& stack, const uint64_t* a,
                                     const uint64_t* b) {
  const uint64_t* higher = std::max(a, b);
  const uint64_t* alloc = stack.start() + stack.alloc_offset();
  const uint64_t* frame = stack.prev_frame_pointer();
  const uint64_t* prev_stack = stack.prev_stack_pointer();
  const uint64_t* prev_alloc = stack.prev_alloc_pointer();
  bool west = stack.is_west();
  // From the top frame down; the bottom frame (null bound) spans the memory.
  while (prev_stack != nullptr) {
    const uint64_t* low = west ? alloc : prev_stack;
    const uint64_t* high = west ? prev_stack : alloc;
    const bool a_in = a >= low && a < high;
    const bool b_in = b >= low && b < high;
    if (a_in && b_in) return higher;
    if (a_in) return a;
    if (b_in) return b;
    // The frame below has the other orientation; its slots are read in place.
    const uint64_t* const* slots = reinterpret_cast<const uint64_t* const*>(frame);
    west = !west;
    alloc = prev_alloc;
    // west has already flipped to the orientation of the frame being entered; a west frame's saved
    // slots lie below its frame pointer.
    const auto slot = [&](int i) { return west ? slots[-1 - i] : slots[i]; };
    frame = slot(0);
    prev_stack = slot(1);
    prev_alloc = slot(2);
  }
  return higher;
}

bool unifying_equality(mem::NockStack& stack, Noun* a, Noun* b) {
  if (a->is_same(*b)) return true;
  if (a->is_allocated() && b->is_allocated() &&
      mugs_differ(a->as_allocated_unchecked(), b->as_allocated_unchecked())) {
    return false;
  }
  // A fresh frame holds only this comparison's pairs, so stack_is_empty means all are settled, and
  // frame_pop drops whatever a mismatch leaves.
  stack.frame_push(0);
  *stack.push<Pair>() = {a, b};
  while (!stack.stack_is_empty()) {
    const Pair pair = *stack.top<Pair>();
    const Noun x = *pair.a;
    const Noun y = *pair.b;
    if (x.is_same(y)) {
      stack.pop<Pair>();
      continue;
    }
    if (!x.is_allocated() || !y.is_allocated() ||
        mugs_differ(x.as_allocated_unchecked(), y.as_allocated_unchecked())) {
      break;
    }
    if (x.is_indirect()) {
      if (!y.is_indirect() || !same_atom(x.as_indirect_unchecked(), y.as_indirect_unchecked())) {
        break;
      }
      unify(stack, pair.a, pair.b);
      stack.pop<Pair>();
      continue;
    }
    if (!y.is_cell()) break;
    const noun::Cell x_cell = x.as_cell_unchecked();
    const noun::Cell y_cell = y.as_cell_unchecked();
    // Example: [1 2] against a copy pushes tail and head pairs, both pop as the same direct atoms,
    // and the revisited cell pair then matches here and is unified.
    if (x_cell.head().is_same(y_cell.head()) && x_cell.tail().is_same(y_cell.tail())) {
      unify(stack, pair.a, pair.b);
      stack.pop<Pair>();
      continue;
    }
    // Heads first; the cell itself stays below to be unified once they agree.
    *stack.push<Pair>() = {x_cell.tail_pointer(), y_cell.tail_pointer()};
    *stack.push<Pair>() = {x_cell.head_pointer(), y_cell.head_pointer()};
  }
  stack.frame_pop();
  // A mismatch leaves the first pair unresolved and its words untouched, so this reads false; on
  // success that pair was unified.
  return a->is_same(*b);
}

}  // namespace vm::unifying_equality
