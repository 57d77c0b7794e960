#pragma once
// Big unsigned integers whose limbs live on the NockStack, for arithmetic on
// atoms of any size.
//
// A value is in word form (one 64-bit word, for every value below 2^64) or in
// limb form (a stack buffer: capacity, address and length in 64-bit limbs,
// least significant first). Limb form always has at least two limbs and a
// non-zero top limb, so every value has exactly one representation and 0 is
// the word 0.
//
// Buffers come from the current frame and are never freed one by one: they
// vanish with the frame. A value must not outlive the frame of its limbs unless
// it is first turned into an atom and that atom preserved. A buffer made for n
// limbs holds capacity_for(n) = min(n + n/8, 2^57 + 2) + 2 limbs, so an add
// with a carry or a short append finishes in place.
//
// A value owns its buffer and the operations write into it, so the type moves
// but does not copy (`clone` makes a second buffer). Each operation takes the
// operand whose buffer it may reuse by value and the other by reference; do not
// pass one object as both (move-from empties it), clone it instead.
//
// Fatal (vm::Panic): a zero divisor, "divide by 0"; a subtraction below zero,
// "subtraction below zero"; a value longer than 2^57
// limbs, "number too large, maximum is 9223372036854775808 bits". A full stack
// raises the NockStack's OutOfMemory.

#include <compare>
#include <cstdint>
#include <span>
#include <utility>

#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::bigint {

using mem::NockStack;

// The longest value in limbs: 2^63 bits.
inline constexpr uint64_t MAX_LIMBS = uint64_t{1} << 57;

class Buffer;

class BigUint {
 public:
  constexpr BigUint() = default;
  constexpr explicit BigUint(uint64_t word) : value_(word) {}
  BigUint(BigUint&& other) noexcept
      : limbs_(std::exchange(other.limbs_, nullptr)),
        value_(std::exchange(other.value_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  BigUint& operator=(BigUint&& other) noexcept {
    limbs_ = std::exchange(other.limbs_, nullptr);
    value_ = std::exchange(other.value_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }
  BigUint(const BigUint&) = delete;
  BigUint& operator=(const BigUint&) = delete;

  bool is_word() const { return limbs_ == nullptr; }
  bool is_zero() const { return is_word() && value_ == 0; }
  // The value of a word form.
  uint64_t word() const { return value_; }
  // Significant limbs, least significant first: a word form gives its one word
  // (none for 0). Borrows this object's word: a view of a temporary would dangle.
  std::span<const uint64_t> limbs() const& {
    if (is_word()) return {&value_, value_ != 0 ? 1u : 0u};
    return {limbs_, value_};
  }
  std::span<const uint64_t> limbs() const&& = delete;
  // Limbs the buffer holds; 0 in word form.
  uint64_t capacity() const { return capacity_; }

 private:
  friend class Buffer;
  // Limb form: the buffer; word form: null.
  uint64_t* limbs_ = nullptr;
  // Limb form: the length; word form: the value.
  uint64_t value_ = 0;
  uint64_t capacity_ = 0;
};

// The capacity of a buffer made for n limbs; fatal above MAX_LIMBS.
uint64_t capacity_for(uint64_t limbs);

// A second value with its own buffer.
BigUint clone(NockStack& stack, const BigUint& value);

// The number whose bytes these are, least significant first.
BigUint from_le_bytes(NockStack& stack, std::span<const uint8_t> bytes);

// The value of an atom: a direct atom needs no buffer; an indirect atom's words
// are copied into one.
BigUint atom_as_bigint(NockStack& stack, noun::Atom atom);
// The atom of a value in normal form: direct below 2^63, else indirect.
noun::Atom atom_from_bigint(NockStack& stack, const BigUint& value);

std::strong_ordering operator<=>(const BigUint& a, const BigUint& b);
bool operator==(const BigUint& a, const BigUint& b);

// a + b, in a's buffer when it is one.
BigUint add(NockStack& stack, BigUint a, const BigUint& b);
// a − b, in a's buffer when it is one, so it never allocates. The caller makes
// sure that a ≥ b.
BigUint sub(BigUint a, const BigUint& b);
// a × b; a limb form times a word is computed in a's buffer.
BigUint mul(NockStack& stack, BigUint a, const BigUint& b);

struct DivRem {
  BigUint quotient;
  BigUint remainder;
};
// ⌊a / b⌋ and a mod b. A limb form divided by a word leaves the quotient in a's
// buffer; a larger divisor leaves the remainder there.
DivRem div_rem(NockStack& stack, BigUint a, const BigUint& b);
BigUint div(NockStack& stack, BigUint a, const BigUint& b);
BigUint rem(NockStack& stack, BigUint a, const BigUint& b);

}  // namespace vm::bigint
