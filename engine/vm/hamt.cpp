#include "vm/hamt.h"

#include <algorithm>

#include "vm/mug.h"
#include "vm/panic.h"
#include "vm/unifying_equality.h"

namespace vm::hamt {
namespace {

uint32_t slot_bit(uint32_t mug, uint32_t level) {
  return uint32_t{1} << ((mug >> (5 * level)) & 31);
}

// Index of a slot's entry in a compressed array: the occupied slots below it.
uint32_t entry_index(uint32_t bitmap, uint32_t bit) { return std::popcount(bitmap & (bit - 1)); }

uint32_t key_mug(NockStack& stack, Noun key) { return mug::mug_u32(stack, key); }

Entry* alloc_entries(NockStack& stack, uint64_t count) {
  return reinterpret_cast<Entry*>(stack.raw_alloc(2 * count));
}

RawPair* alloc_pairs(NockStack& stack, uint64_t count) {
  return reinterpret_cast<RawPair*>(stack.raw_alloc(2 * count));
}

// The pair whose key equals *key, if any; both words may be unified.
RawPair* find_pair(NockStack& stack, Leaf leaf, Noun* key) {
  for (uint64_t i = 0; i < leaf.len; ++i) {
    if (unifying_equality::unifying_equality(stack, key, &leaf.pairs[i].key)) return &leaf.pairs[i];
  }
  return nullptr;
}

// A copy of the leaf's pairs with the value of `pair` replaced.
Leaf with_value(NockStack& stack, Leaf leaf, const RawPair* pair, uint64_t value) {
  RawPair* pairs = alloc_pairs(stack, leaf.len);
  std::copy_n(leaf.pairs, leaf.len, pairs);
  pairs[pair - leaf.pairs].value = value;
  return {leaf.len, pairs};
}

// A copy of the leaf's pairs with one more at the end.
Leaf with_pair(NockStack& stack, Leaf leaf, RawPair pair) {
  RawPair* pairs = alloc_pairs(stack, leaf.len + 1);
  std::copy_n(leaf.pairs, leaf.len, pairs);
  pairs[leaf.len] = pair;
  return {leaf.len + 1, pairs};
}

// Above the bucket level a leaf that does not hold the key holds exactly one
// other pair, which moves one level down to make room.
void check_single(Leaf leaf) {
  if (leaf.len != 1) panic("assertion failed: leaf.len == 1");
}

}  // namespace

void Path::push(Stem* stem) {
  if (depth_ >= static_cast<int>(MAX_LEVEL)) panic("assertion failed: traversal_depth <= 5");
  positions_[++depth_] = {stem, 0};
}

Path::Position& Path::top() {
  if (depth_ < 0 || positions_[depth_].stem == nullptr) {
    panic("Attempted to access uninitialized array element");
  }
  return positions_[depth_];
}

std::optional<Path::Step> Path::advance() {
  while (depth_ >= 0) {
    Position& position = top();
    if (position.slot >= 32) {
      positions_[depth_--] = {};
      continue;
    }
    const Stem& stem = *position.stem;
    const uint32_t bit = uint32_t{1} << position.slot++;
    if ((stem.bitmap & bit) == 0) continue;
    return Step{&stem.buffer[entry_index(stem.bitmap, bit)], (stem.typemap & bit) != 0};
  }
  return std::nullopt;
}

namespace raw {

Stem* new_stem(NockStack& stack) {
  auto* stem = reinterpret_cast<Stem*>(stack.raw_alloc(2));
  *stem = {0, 0, nullptr};
  return stem;
}

std::optional<uint64_t> lookup(NockStack& stack, Stem* root, Noun* key) {
  if (root == nullptr) return std::nullopt;
  const uint32_t mug = key_mug(stack, *key);
  const Stem* stem = root;
  for (uint32_t level = 0;; ++level) {
    const uint32_t bit = slot_bit(mug, level);
    if ((stem->bitmap & bit) == 0) return std::nullopt;
    const Entry& entry = stem->buffer[entry_index(stem->bitmap, bit)];
    if (stem->typemap & bit) {
      stem = &entry.stem;
      continue;
    }
    const RawPair* pair = find_pair(stack, entry.leaf, key);
    if (pair == nullptr) return std::nullopt;
    return pair->value;
  }
}

Stem* insert(NockStack& stack, Stem* root, Noun* key, uint64_t value) {
  const uint32_t mug = key_mug(stack, *key);
  Stem* new_root = new_stem(stack);
  // `source` is the stem being copied, `target` where its copy goes.
  Stem source = root == nullptr ? Stem{0, 0, nullptr} : *root;
  Stem* target = new_root;
  // A leaf pushed one level down: the only entry of the next source stem.
  Entry moved;
  for (uint32_t level = 0;; ++level) {
    const uint32_t bit = slot_bit(mug, level);
    const uint32_t index = entry_index(source.bitmap, bit);
    const uint32_t count = std::popcount(source.bitmap);
    if ((source.bitmap & bit) == 0) {
      Entry* entries = alloc_entries(stack, count + 1);
      std::copy_n(source.buffer, index, entries);
      RawPair* pair = alloc_pairs(stack, 1);
      *pair = {*key, value};
      entries[index].leaf = {1, pair};
      std::copy_n(source.buffer + index, count - index, entries + index + 1);
      *target = {source.bitmap | bit, source.typemap & ~bit, entries};
      return new_root;
    }
    Entry* entries = alloc_entries(stack, count);
    std::copy_n(source.buffer, count, entries);
    *target = {source.bitmap, source.typemap, entries};
    if (source.typemap & bit) {
      source = entries[index].stem;
      target = &entries[index].stem;
      continue;
    }
    const Leaf leaf = entries[index].leaf;
    if (const RawPair* pair = find_pair(stack, leaf, key)) {
      entries[index].leaf = with_value(stack, leaf, pair, value);
      return new_root;
    }
    if (level >= MAX_LEVEL) {
      entries[index].leaf = with_pair(stack, leaf, {*key, value});
      return new_root;
    }
    check_single(leaf);
    moved.leaf = leaf;
    source = {slot_bit(key_mug(stack, leaf.pairs[0].key), level + 1), 0, &moved};
    target->typemap |= bit;
    target = &entries[index].stem;
  }
}

namespace {

// Copies the stem's entry array out of the top frame; false if it lies elsewhere.
bool move_entries(NockStack& stack, Stem& stem) {
  if (!stack.is_in_frame(stem.buffer)) return false;
  const uint32_t count = std::popcount(stem.bitmap);
  auto* copy = reinterpret_cast<Entry*>(stack.raw_alloc_in_previous_frame(2 * count));
  std::copy_n(stem.buffer, count, copy);
  stem.buffer = copy;
  return true;
}

void move_leaf(NockStack& stack, Leaf& leaf, PreserveValue preserve_value) {
  if (!stack.is_in_frame(leaf.pairs)) return;
  auto* copy = reinterpret_cast<RawPair*>(stack.raw_alloc_in_previous_frame(2 * leaf.len));
  std::copy_n(leaf.pairs, leaf.len, copy);
  leaf.pairs = copy;
  for (uint64_t i = 0; i < leaf.len; ++i) {
    mem::preserve(copy[i].key, stack);
    preserve_value(&copy[i].value, stack);
  }
}

}  // namespace

// Nodes outside the top frame belong to an older one and cannot point into the
// top frame, so the walk enters only arrays it has just copied.
void preserve(Stem*& root, NockStack& stack, PreserveValue preserve_value) {
  stack.enter_cleanup_phase();
  if (root == nullptr || !stack.is_in_frame(root)) return;
  auto* copy = reinterpret_cast<Stem*>(stack.raw_alloc_in_previous_frame(2));
  *copy = *root;
  root = copy;
  if (!move_entries(stack, *copy)) return;
  Path path;
  path.push(copy);
  while (const auto step = path.advance()) {
    if (!step->is_stem) {
      move_leaf(stack, step->entry->leaf, preserve_value);
    } else if (move_entries(stack, step->entry->stem)) {
      path.push(&step->entry->stem);
    }
  }
}

Iter::Iter(Stem* root) {
  if (root != nullptr) path_.push(root);
}

std::optional<std::span<const RawPair>> Iter::next() {
  while (const auto step = path_.advance()) {
    if (step->is_stem) {
      path_.push(&step->entry->stem);
      continue;
    }
    return std::span<const RawPair>(step->entry->leaf.pairs, step->entry->leaf.len);
  }
  return std::nullopt;
}

}  // namespace raw
}  // namespace vm::hamt
