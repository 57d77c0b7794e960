#pragma once
// Cue as the format defines it, written for clarity over speed: one bit at a
// time, a map from each done noun's position to the noun, and the first fault
// in stream order. It reads the way either of cue's readers does: the lenient
// one reads bits past the end as 0 and gives up on a length code only past 64
// zeros; the strict one checks every length against the input first.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "vm/noun.h"
#include "vm/serialization.h"

namespace vm::testing {

template <noun::NounAllocator A>
class CueReference {
 public:
  CueReference(A& allocator, std::vector<bool> bits, bool strict)
      : allocator_(allocator), bits_(std::move(bits)), strict_(strict) {}

  // `items` counts the nouns read, each cell twice.
  std::expected<noun::Noun, serialization::CueFault> cue(uint64_t& items) {
    using serialization::CueFault;
    struct Open {
      uint64_t position;
      std::vector<noun::Noun> children;
    };
    std::vector<Open> open;
    std::map<uint64_t, noun::Noun> done;
    for (;;) {
      ++items;
      const uint64_t start = cursor_;
      noun::Noun noun;
      if (!read(1)) {
        const auto length = rub();
        if (!length) return std::unexpected(length.error());
        if (strict_ && *length > remaining()) return std::unexpected(CueFault::Exhausted);
        noun = atom(std::min(*length, remaining()));
        done.emplace(start, noun);
      } else if (read(1)) {
        const auto length = rub();
        if (!length) return std::unexpected(length.error());
        if (*length > 64) return std::unexpected(CueFault::LongBackreference);
        if (*length > remaining()) return std::unexpected(CueFault::Exhausted);
        uint64_t position = 0;
        for (uint64_t i = 0; i < *length; ++i) position |= uint64_t{read(1)} << i;
        const auto named = done.find(position);
        if (named == done.end()) return std::unexpected(CueFault::BadBackreference);
        noun = named->second;
      } else {
        open.push_back({start, {}});
        continue;
      }
      for (;;) {
        if (open.empty()) return noun;
        open.back().children.push_back(noun);
        if (open.back().children.size() == 1) break;
        ++items;
        noun = noun::Cell::new_(allocator_, open.back().children[0], open.back().children[1]);
        done.emplace(open.back().position, noun);
        open.pop_back();
      }
    }
  }

 private:
  uint64_t remaining() const { return bits_.size() - cursor_; }
  bool bit(uint64_t at) const { return at < bits_.size() && bits_[at]; }
  // n bits, those past the end as 0; the cursor stops at the end.
  uint64_t read(uint64_t n) {
    uint64_t value = 0;
    for (uint64_t i = 0; i < n; ++i) value |= uint64_t{bit(cursor_ + i)} << i;
    cursor_ += std::min(n, remaining());
    return value;
  }
  // A length code; 2^64 or more as the largest word.
  std::expected<uint64_t, serialization::CueFault> rub() {
    uint64_t zeros = 0;
    const uint64_t limit = strict_ ? remaining() : 65;
    while (zeros < limit && !bit(cursor_ + zeros)) ++zeros;
    if (zeros == limit) return std::unexpected(serialization::CueFault::Exhausted);
    cursor_ += std::min(zeros + 1, remaining());
    if (zeros == 0) return 0;
    if (strict_ && remaining() < zeros - 1) return std::unexpected(serialization::CueFault::Exhausted);
    if (zeros > 64) return ~uint64_t{0};
    return (uint64_t{1} << (zeros - 1)) | read(zeros - 1);
  }
  noun::Atom atom(uint64_t length) {
    auto [atom, data] = noun::IndirectAtom::new_zeroed(allocator_, (length + 63) / 64);
    for (uint64_t i = 0; i < length; ++i) data[i / 64] |= uint64_t{bit(cursor_ + i)} << (i % 64);
    cursor_ += length;
    return atom.normalize_as_atom();
  }

  A& allocator_;
  std::vector<bool> bits_;
  bool strict_;
  uint64_t cursor_ = 0;
};

}  // namespace vm::testing
