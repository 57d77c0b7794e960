#pragma once
// A map from one 64-bit word to another for the slab walks: source noun to
// copy, bit offset to noun, mug to chain head. Open addressing with linear
// probing at a load of at most one half; no key may be all ones, which marks
// an empty slot (no offset, mug or noun word is).
//
// A key's home slot is its low bits. The keys of a walk come in runs (nouns
// allocated side by side, offsets read one after another), so neighbouring
// keys share cache lines and pages; a scrambling hash would scatter them over
// the whole table. Keys that collide modulo the table size must lie a table's
// length apart, so crowding one slot takes input in proportion.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "vm/words.h"

namespace nockhost::noun::word_map {

class WordMap {
 public:
  explicit WordMap(uint64_t expected = 16) { rehash(std::bit_ceil(std::max<uint64_t>(expected * 2, 16))); }
  ~WordMap() { vm::words::release(reinterpret_cast<uint64_t*>(slots_), (mask_ + 1) * 2); }
  WordMap(const WordMap&) = delete;
  WordMap& operator=(const WordMap&) = delete;

  // The value of `key`, or null.
  const uint64_t* find(uint64_t key) const {
    for (uint64_t i = home(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.key == key) return &slot.value;
      if (slot.key == EMPTY) return nullptr;
    }
  }
  // Sets `key` to `value`, replacing an earlier value.
  void insert(uint64_t key, uint64_t value) {
    if ((count_ + 1) * 2 > mask_ + 1) rehash((mask_ + 1) * 2);
    if (place(key, value)) ++count_;
  }
  uint64_t size() const { return count_; }

 private:
  static constexpr uint64_t EMPTY = ~uint64_t{0};
  struct Slot {
    uint64_t key = EMPTY;
    uint64_t value = 0;
  };

  uint64_t home(uint64_t key) const { return key & mask_; }
  // True when the key is new.
  bool place(uint64_t key, uint64_t value) {
    for (uint64_t i = home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key == key) {
        slot.value = value;
        return false;
      }
      if (slot.key == EMPTY) {
        slot = {key, value};
        return true;
      }
    }
  }
  void rehash(uint64_t capacity) {
    Slot* old = std::exchange(slots_, reinterpret_cast<Slot*>(vm::words::allocate(capacity * 2)));
    const uint64_t old_capacity = old == nullptr ? 0 : mask_ + 1;
    mask_ = capacity - 1;
    for (uint64_t i = 0; i < capacity; ++i) slots_[i] = Slot{};
    for (uint64_t i = 0; i < old_capacity; ++i) {
      if (old[i].key != EMPTY) place(old[i].key, old[i].value);
    }
    vm::words::release(reinterpret_cast<uint64_t*>(old), old_capacity * 2);
  }

  Slot* slots_ = nullptr;
  uint64_t mask_ = 0;
  uint64_t count_ = 0;
};

}  // namespace nockhost::noun::word_map
