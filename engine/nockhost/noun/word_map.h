#pragma once
// A map from one 64-bit word to another for the slab walks: source address to
// copy, bit offset to noun, mug to chain head. Open addressing with linear
// probing at a load of at most one half; no key may be all ones, which marks
// an empty slot (no address, offset, mug or noun word is).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace nockhost::noun::word_map {

class WordMap {
 public:
  explicit WordMap(uint64_t expected = 16) { rehash(std::bit_ceil(std::max<uint64_t>(expected * 2, 16))); }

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
    if ((count_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
    if (place(key, value)) ++count_;
  }
  uint64_t size() const { return count_; }

 private:
  static constexpr uint64_t EMPTY = ~uint64_t{0};
  struct Slot {
    uint64_t key = EMPTY;
    uint64_t value = 0;
  };

  uint64_t home(uint64_t key) const { return (key * 0x9e37'79b9'7f4a'7c15ULL) >> shift_; }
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
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    mask_ = capacity - 1;
    shift_ = static_cast<unsigned>(64 - std::countr_zero(capacity));
    for (const Slot& slot : old) {
      if (slot.key != EMPTY) place(slot.key, slot.value);
    }
  }

  std::vector<Slot> slots_;
  uint64_t mask_ = 0;
  unsigned shift_ = 0;
  uint64_t count_ = 0;
};

}  // namespace nockhost::noun::word_map
