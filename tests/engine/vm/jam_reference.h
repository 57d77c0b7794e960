#pragma once
// Jam as the format defines it, written for clarity over speed: every noun
// first gets an id, equal exactly for equal nouns; then a walk in stream order
// writes each cell met again, and each atom met again whose first position is
// shorter than it, as a backreference to its first position. Bits are
// returned in stream order.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vm/noun.h"

namespace vm::testing {

class JamReference {
 public:
  std::vector<bool> jam(noun::Noun root) {
    number(root);
    std::vector<noun::Noun> work{root};
    while (!work.empty()) {
      const noun::Noun next = work.back();
      work.pop_back();
      const uint64_t id = ids_.at(next.raw());
      const auto first = first_position_.find(id);
      if (first != first_position_.end() && (next.is_cell() || bit_length(first->second) < atom_bits(next))) {
        write({1, 1});
        mat(words_of(first->second));
        continue;
      }
      first_position_.emplace(id, bits_.size());
      if (next.is_atom()) {
        write({0});
        mat(words_of(next));
        continue;
      }
      write({1, 0});
      work.push_back(next.as_cell_unchecked().tail());
      work.push_back(next.as_cell_unchecked().head());
    }
    return bits_;
  }

 private:
  using Words = std::vector<uint64_t>;

  static Words words_of(uint64_t value) { return value == 0 ? Words{} : Words{value}; }
  static Words words_of(noun::Noun atom) {
    const noun::Atom value = atom.as_atom_unchecked();
    const auto view = value.as_bitslice().words();
    Words words(view.begin(), view.end());
    while (!words.empty() && words.back() == 0) words.pop_back();
    return words;
  }
  static uint64_t bit_length(uint64_t value) { return value == 0 ? 0 : 64 - __builtin_clzll(value); }
  static uint64_t bit_length(const Words& words) {
    return words.empty() ? 0 : (words.size() - 1) * 64 + bit_length(words.back());
  }
  static uint64_t atom_bits(noun::Noun atom) { return bit_length(words_of(atom)); }

  // Ids by post-order walk; memory met again keeps its id.
  void number(noun::Noun root) {
    std::vector<std::pair<noun::Noun, bool>> work{{root, false}};
    while (!work.empty()) {
      const auto [next, children_done] = work.back();
      work.pop_back();
      if (ids_.contains(next.raw())) continue;
      if (next.is_atom()) {
        ids_[next.raw()] = id_of(atoms_, words_of(next));
      } else if (children_done) {
        const noun::Cell cell = next.as_cell_unchecked();
        ids_[next.raw()] = id_of(cells_, std::pair(ids_.at(cell.head().raw()), ids_.at(cell.tail().raw())));
      } else {
        work.push_back({next, true});
        work.push_back({next.as_cell_unchecked().tail(), false});
        work.push_back({next.as_cell_unchecked().head(), false});
      }
    }
  }
  template <class Key>
  uint64_t id_of(std::map<Key, uint64_t>& ids, const Key& key) {
    return ids.emplace(key, next_id_++).first->second;
  }

  void write(std::initializer_list<bool> bits) { bits_.insert(bits_.end(), bits); }
  void mat(const Words& value) {
    const uint64_t b = bit_length(value);
    if (b == 0) return write({1});
    const uint64_t c = bit_length(b);
    for (uint64_t i = 0; i < c; ++i) bits_.push_back(false);
    bits_.push_back(true);
    for (uint64_t i = 0; i + 1 < c; ++i) bits_.push_back(((b >> i) & 1) != 0);
    for (uint64_t i = 0; i < b; ++i) bits_.push_back(((value[i / 64] >> (i % 64)) & 1) != 0);
  }

  std::unordered_map<uint64_t, uint64_t> ids_;
  std::map<Words, uint64_t> atoms_;
  std::map<std::pair<uint64_t, uint64_t>, uint64_t> cells_;
  uint64_t next_id_ = 0;
  std::map<uint64_t, uint64_t> first_position_;
  std::vector<bool> bits_;
};

}  // namespace vm::testing
