#pragma once
// Bit-addressable views over 64-bit words, least significant bit first. They
// borrow the words; the owner keeps them alive.

#include <bit>
#include <cstdint>
#include <optional>
#include <source_location>
#include <span>

namespace vm::bitslice {

// 2^55 words are 2^61 bits, the longest view whose bit count and bit indices
// stay clear of overflow in every caller's arithmetic.
inline constexpr uint64_t MAX_WORDS = uint64_t{1} << 55;

[[noreturn]] void fail_too_long(uint64_t words,
                                std::source_location where = std::source_location::current());

// A mask of the `count` low bits of a word: every bit for 64 or more.
constexpr uint64_t low_bits(uint64_t count) {
  return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

inline void check_word_count(uint64_t words) {
  if (words > MAX_WORDS) [[unlikely]] fail_too_long(words);
}

class BitSlice {
 public:
  BitSlice(const uint64_t* words, uint64_t word_count) : words_(words), count_(word_count) {
    check_word_count(word_count);
  }

  uint64_t size() const { return count_ * 64; }
  std::span<const uint64_t> words() const { return {words_, count_}; }
  bool operator[](uint64_t bit) const { return (words_[bit >> 6] >> (bit & 63)) & 1; }

  // Index of the most significant set bit, none when every bit is 0.
  std::optional<uint64_t> highest_one() const {
    for (uint64_t i = count_; i-- > 0;) {
      if (words_[i] != 0) return i * 64 + 63 - std::countl_zero(words_[i]);
    }
    return std::nullopt;
  }

 private:
  const uint64_t* words_;
  uint64_t count_;
};

class BitSliceMut {
 public:
  BitSliceMut(uint64_t* words, uint64_t word_count) : words_(words), count_(word_count) {
    check_word_count(word_count);
  }

  uint64_t size() const { return count_ * 64; }
  std::span<uint64_t> words() const { return {words_, count_}; }
  bool operator[](uint64_t bit) const { return (words_[bit >> 6] >> (bit & 63)) & 1; }
  void set(uint64_t bit, bool value) const {
    const uint64_t mask = uint64_t{1} << (bit & 63);
    words_[bit >> 6] = value ? (words_[bit >> 6] | mask) : (words_[bit >> 6] & ~mask);
  }
  BitSlice as_const() const { return {words_, count_}; }

 private:
  uint64_t* words_;
  uint64_t count_;
};

}  // namespace vm::bitslice
