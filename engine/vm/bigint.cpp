#include "vm/bigint.h"

#include <gmp.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <source_location>
#include <string>
#include <type_traits>

#include "vm/panic.h"

// The limb arithmetic is GMP's mpn layer working on buffers we allocate; its
// limbs must be our 64-bit words, and byte conversions assume little-endian
// words.
static_assert(std::is_same_v<mp_limb_t, uint64_t> && GMP_NUMB_BITS == 64);
static_assert(std::endian::native == std::endian::little);

namespace vm::bigint {
namespace {

// Growing may ask for a few limbs past the longest value: those an operation
// appends before the result is normalised.
constexpr uint64_t MAX_GROWTH = MAX_LIMBS + 4;

[[noreturn]] void fail_too_large(std::source_location where = std::source_location::current()) {
  panic("number too large, maximum is " + std::to_string(MAX_LIMBS * 64) + " bits", where);
}

[[noreturn]] void fail_below_zero(std::source_location where = std::source_location::current()) {
  panic("subtraction below zero", where);
}

uint64_t reserve(uint64_t limbs) { return std::min(limbs + limbs / 8, MAX_LIMBS + 2) + 2; }

}  // namespace

// The one place that builds limb forms and restores their normal form.
class Buffer {
 public:
  // A limb form of length n in a new buffer, its limbs left for the caller.
  static BigUint make(NockStack& stack, uint64_t n) { return with_capacity(stack, capacity_for(n), n); }
  static BigUint copy(NockStack& stack, std::span<const uint64_t> limbs) {
    BigUint value = make(stack, limbs.size());
    std::memcpy(value.limbs_, limbs.data(), limbs.size_bytes());
    return value;
  }
  // The value low + high × 2^64.
  static BigUint from_two_words(NockStack& stack, uint64_t low, uint64_t high) {
    if (high == 0) return BigUint(low);
    BigUint value = make(stack, 2);
    value.limbs_[0] = low;
    value.limbs_[1] = high;
    return value;
  }
  static uint64_t* data(BigUint& value) { return value.limbs_; }
  static void set_length(BigUint& value, uint64_t length) { value.value_ = length; }

  // Room for at least n limbs: a full buffer is copied into a new one, the old
  // one staying behind in the frame.
  static void grow(NockStack& stack, BigUint& value, uint64_t n) {
    if (n <= value.capacity_) return;
    if (n > MAX_GROWTH) [[unlikely]] fail_too_large();
    BigUint grown = with_capacity(stack, reserve(n), value.value_);
    std::memcpy(grown.limbs_, value.limbs_, value.value_ * 8);
    value = std::move(grown);
  }
  static void push(NockStack& stack, BigUint& value, uint64_t limb) {
    grow(stack, value, value.value_ + 1);
    value.limbs_[value.value_++] = limb;
  }
  // Drops zero top limbs; one limb left gives the word form, none gives 0.
  static BigUint normalize(BigUint value) {
    if (value.is_word()) return value;
    uint64_t length = value.value_;
    while (length > 0 && value.limbs_[length - 1] == 0) --length;
    if (length > 1) {
      value.value_ = length;
      return value;
    }
    return BigUint(length == 1 ? value.limbs_[0] : 0);
  }

 private:
  static BigUint with_capacity(NockStack& stack, uint64_t capacity, uint64_t length) {
    BigUint value;
    value.limbs_ = static_cast<uint64_t*>(stack.alloc_layout(capacity * 8, alignof(uint64_t)));
    value.value_ = length;
    value.capacity_ = capacity;
    return value;
  }
};

namespace {

// a += b for a limb form a: a carry out of the top limb appends a limb 1.
BigUint add_in_place(NockStack& stack, BigUint a, std::span<const uint64_t> b) {
  const uint64_t a_length = a.limbs().size();
  const uint64_t length = std::max(a_length, b.size());
  Buffer::grow(stack, a, length);
  uint64_t* sum = Buffer::data(a);
  const uint64_t carry = a_length >= b.size() ? mpn_add(sum, sum, a_length, b.data(), b.size())
                                              : mpn_add(sum, b.data(), b.size(), sum, a_length);
  Buffer::set_length(a, length);
  if (carry != 0) Buffer::push(stack, a, 1);
  return a;
}

// a −= b for a limb form a at least as long as b; a borrow out of the top limb
// means b > a.
BigUint sub_in_place(BigUint a, std::span<const uint64_t> b) {
  uint64_t* difference = Buffer::data(a);
  const uint64_t length = a.limbs().size();
  if (mpn_sub(difference, difference, length, b.data(), b.size()) != 0) [[unlikely]] {
    fail_below_zero();
  }
  return Buffer::normalize(std::move(a));
}

// a × word for a limb form a, in its buffer with one extra limb.
BigUint mul_word_in_place(NockStack& stack, BigUint a, uint64_t word) {
  if (word == 0) return BigUint();
  uint64_t* product = Buffer::data(a);
  const uint64_t carry = mpn_mul_1(product, product, a.limbs().size(), word);
  if (carry != 0) Buffer::push(stack, a, carry);
  return a;
}

// Both in limb form, the dividend at least as long as the divisor: the
// quotient in a new buffer, the remainder in the dividend's.
DivRem divide_limbs(NockStack& stack, BigUint a, std::span<const uint64_t> b) {
  const uint64_t a_length = a.limbs().size();
  BigUint quotient = Buffer::make(stack, a_length - b.size() + 1);
  uint64_t* remainder = Buffer::data(a);
  mpn_tdiv_qr(Buffer::data(quotient), remainder, 0, remainder, a_length, b.data(), b.size());
  Buffer::set_length(a, b.size());
  return {Buffer::normalize(std::move(quotient)), Buffer::normalize(std::move(a))};
}

}  // namespace

uint64_t capacity_for(uint64_t limbs) {
  if (limbs > MAX_LIMBS) [[unlikely]] fail_too_large();
  return reserve(limbs);
}

BigUint clone(NockStack& stack, const BigUint& value) {
  if (value.is_word()) return BigUint(value.word());
  return Buffer::copy(stack, value.limbs());
}

BigUint from_le_bytes(NockStack& stack, std::span<const uint8_t> bytes) {
  if (bytes.size() <= 8) {
    uint64_t word = 0;
    if (!bytes.empty()) std::memcpy(&word, bytes.data(), bytes.size());
    return BigUint(word);
  }
  const uint64_t length = bytes.size() / 8 + (bytes.size() % 8 != 0);
  BigUint value = Buffer::make(stack, length);
  uint64_t* limbs = Buffer::data(value);
  limbs[length - 1] = 0;
  std::memcpy(limbs, bytes.data(), bytes.size());
  return Buffer::normalize(std::move(value));
}

BigUint atom_as_bigint(NockStack& stack, noun::Atom atom) {
  if (atom.is_direct()) return BigUint(atom.as_noun().as_direct_unchecked().data());
  return from_le_bytes(stack, atom.as_noun().as_indirect_unchecked().as_bytes());
}

noun::Atom atom_from_bigint(NockStack& stack, const BigUint& value) {
  if (value.is_word()) return noun::Atom::new_from_u64(stack, value.word());
  const auto limbs = value.limbs();
  auto [atom, data] = noun::IndirectAtom::new_zeroed(stack, limbs.size());
  std::memcpy(data, limbs.data(), limbs.size_bytes());
  return atom;
}

std::strong_ordering operator<=>(const BigUint& a, const BigUint& b) {
  if (a.is_word() && b.is_word()) return a.word() <=> b.word();
  const auto x = a.limbs();
  const auto y = b.limbs();
  if (x.size() != y.size()) return x.size() <=> y.size();
  return mpn_cmp(x.data(), y.data(), x.size()) <=> 0;
}

bool operator==(const BigUint& a, const BigUint& b) { return (a <=> b) == 0; }

BigUint add(NockStack& stack, BigUint a, const BigUint& b) {
  if (!a.is_word()) return add_in_place(stack, std::move(a), b.limbs());
  if (!b.is_word()) return add_in_place(stack, clone(stack, b), a.limbs());
  uint64_t sum = 0;
  const bool carry = __builtin_add_overflow(a.word(), b.word(), &sum);
  return Buffer::from_two_words(stack, sum, carry ? 1 : 0);
}

BigUint sub(BigUint a, const BigUint& b) {
  if (b.is_zero()) return a;
  // A limb form is larger than any word, and a shorter limb form than a longer one.
  if (a.limbs().size() < b.limbs().size()) [[unlikely]] fail_below_zero();
  if (!a.is_word()) return sub_in_place(std::move(a), b.limbs());
  if (a.word() < b.word()) [[unlikely]] fail_below_zero();
  return BigUint(a.word() - b.word());
}

BigUint mul(NockStack& stack, BigUint a, const BigUint& b) {
  if (a.is_word() && b.is_word()) {
    const auto product = static_cast<unsigned __int128>(a.word()) * b.word();
    return Buffer::from_two_words(stack, static_cast<uint64_t>(product),
                                  static_cast<uint64_t>(product >> 64));
  }
  if (b.is_word()) return mul_word_in_place(stack, std::move(a), b.word());
  if (a.is_word()) return mul_word_in_place(stack, clone(stack, b), a.word());
  // mpn_mul wants the longer operand first and a result apart from both.
  auto x = a.limbs();
  auto y = b.limbs();
  if (x.size() < y.size()) std::swap(x, y);
  BigUint product = Buffer::make(stack, x.size() + y.size());
  mpn_mul(Buffer::data(product), x.data(), x.size(), y.data(), y.size());
  return Buffer::normalize(std::move(product));
}

DivRem div_rem(NockStack& stack, BigUint a, const BigUint& b) {
  if (b.is_zero()) [[unlikely]] panic("divide by 0");
  if (a.is_word() && b.is_word()) return {BigUint(a.word() / b.word()), BigUint(a.word() % b.word())};
  const auto divisor = b.limbs();
  if (a.limbs().size() < divisor.size()) return {BigUint(), std::move(a)};
  if (!b.is_word()) return divide_limbs(stack, std::move(a), divisor);
  uint64_t* quotient = Buffer::data(a);
  const uint64_t remainder = mpn_divrem_1(quotient, 0, quotient, a.limbs().size(), b.word());
  return {Buffer::normalize(std::move(a)), BigUint(remainder)};
}

BigUint div(NockStack& stack, BigUint a, const BigUint& b) {
  return div_rem(stack, std::move(a), b).quotient;
}

BigUint rem(NockStack& stack, BigUint a, const BigUint& b) {
  return div_rem(stack, std::move(a), b).remainder;
}

}  // namespace vm::bigint
