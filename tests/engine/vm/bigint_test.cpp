/*
 * Tests the arbitrary-precision unsigned integer whose limb buffers live on a NockStack, using GMP
 * as the reference. The normal form means either a single word, or two or more little-endian limbs
 * with a nonzero top limb, within capacity, in a buffer of the current frame. The tests cover that
 * form, the capacity reserve rule, conversion to and from atoms, ordering, and arithmetic that
 * works inside a moved-in operand's buffer when it fits. Subtracting below zero and dividing by
 * zero must panic, and a full stack must throw. Random operands are converted through mpz_import
 * and mpz_export, and each result is checked for both normal form and value.
 */
#include "vm/bigint.h"

#include <gmp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vm::bigint {
namespace {

using noun::Atom;

// ONES is 2^64 - 1, the largest word; adding or multiplying it forces carries into a new limb.
constexpr uint64_t ONES = ~uint64_t{0};
// 2^63 is the first word that becomes an indirect atom; 2^63 - 1 still stays direct.
constexpr uint64_t TWO_63 = uint64_t{1} << 63;

// Matches a callable that panics with exactly this message.
auto PanicsWith(const std::string& message) {
  // Matches only a Panic whose message equals the text exactly; any other exception or message
  // fails.
  return ::testing::Throws<Panic>(::testing::Property(&Panic::message, message));
}

// GMP's own integer, the oracle.
class Mpz {
 public:
  // Wraps GMP's init and clear calls so each oracle value is released when it goes out of scope.
  Mpz() { mpz_init(value_); }
  ~Mpz() { mpz_clear(value_); }
  // Copying is deleted because a copied mpz_t would share the limb storage, and both destructors
  // would clear it.
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  mpz_ptr get() { return value_; }
  mpz_srcptr get() const { return value_; }

 private:
  mpz_t value_;
};

// Order -1 with 8-byte words reads the limbs least significant first, which matches limbs().
void to_mpz(mpz_ptr out, const BigUint& value) {
  const auto limbs = value.limbs();
  mpz_import(out, limbs.size(), -1, 8, 0, 0, limbs.data());
}

// mpz_sizeinbase gives 1 for zero, but mpz_export then writes no bytes. Resizing to the written
// count turns zero into an empty byte vector.
BigUint from_mpz(NockStack& stack, mpz_srcptr value) {
  std::vector<uint8_t> bytes(mpz_sizeinbase(value, 256));
  size_t written = 0;
  mpz_export(bytes.data(), &written, -1, 1, 0, 0, value);
  bytes.resize(written);
  return from_le_bytes(stack, bytes);
}

// Passes the host's own bytes of the limbs, which read as little-endian limbs on a little-endian
// host.
BigUint limbs_of(NockStack& stack, std::vector<uint64_t> limbs) {
  return from_le_bytes(stack, {reinterpret_cast<const uint8_t*>(limbs.data()), limbs.size() * 8});
}

// Normal form, and limbs in a buffer of the current frame.
::testing::AssertionResult is_normal(const NockStack& stack, const BigUint& value) {
  // A word needs no buffer, so it is always normal.
  if (value.is_word()) return ::testing::AssertionSuccess();
  const auto limbs = value.limbs();
  // Limb form with 0 or 1 limbs should have been a word.
  if (limbs.size() < 2) return ::testing::AssertionFailure() << "limb form of " << limbs.size() << " limbs";
  // A zero top limb would let two forms stand for one value and break comparison by length.
  if (limbs.back() == 0) return ::testing::AssertionFailure() << "zero top limb";
  if (value.capacity() < limbs.size()) return ::testing::AssertionFailure() << "length past capacity";
  // Buffers must sit in the current frame, so values built after frame_push are released by
  // frame_pop.
  if (!stack.is_in_frame(limbs.data())) return ::testing::AssertionFailure() << "buffer outside the frame";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult equals(const NockStack& stack, const BigUint& actual, mpz_srcptr expected) {
  // The form is checked before the value, so a correct number in a broken form still fails.
  if (auto normal = is_normal(stack, actual); !normal) return normal;
  Mpz value;
  to_mpz(value.get(), actual);
  if (mpz_cmp(value.get(), expected) == 0) return ::testing::AssertionSuccess();
  // On a mismatch, only the two bit lengths are reported, which keeps failures on 10^4-limb values
  // short.
  return ::testing::AssertionFailure() << "got " << mpz_sizeinbase(value.get(), 2) << " bits, expected "
                                       << mpz_sizeinbase(expected, 2) << " bits";
}

class BigUintTest : public ::testing::Test {
 protected:
  // Every test gets its own stack, so buffer addresses and capacities start fresh each time.
  NockStack stack{uint64_t{1} << 24, 0};
};

// The capacity is the length plus a reserve that grows with it. For example, 0 gives 2, 8 gives 11
// and 100 gives 114. Near MAX_LIMBS the capacity is capped at MAX_LIMBS + 4, and one more limb
// panics.
TEST(CapacityTest, ReserveRule) {
  const struct {
    uint64_t limbs;
    uint64_t capacity;
  } cases[] = {
      {0, 2}, {2, 4}, {7, 9}, {8, 11}, {100, 114}, {MAX_LIMBS - 8, MAX_LIMBS + 4}, {MAX_LIMBS, MAX_LIMBS + 4},
  };
  for (const auto& c : cases) EXPECT_EQ(capacity_for(c.limbs), c.capacity) << c.limbs;
  EXPECT_THAT([] { capacity_for(MAX_LIMBS + 1); },
              PanicsWith("number too large, maximum is 9223372036854775808 bits"));
}

// Bytes are read little-endian, so {0x01, 0x02} gives 0x0201. Trailing zero bytes and limbs are
// dropped: 9 or 16 bytes whose top is zero still give a word, and 24 bytes with a value in limb 1
// give 2 limbs. Zero reports 0 limbs, while any other word reports 1.
TEST_F(BigUintTest, FromLeBytesIsInNormalForm) {
  const struct {
    std::vector<uint8_t> bytes;
    bool word;
    uint64_t low;
    uint64_t length;
  } cases[] = {
      {{}, true, 0, 0},
      {{0x01, 0x02}, true, 0x0201, 1},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, true, ONES, 1},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0}, true, 1, 1},
      {std::vector<uint8_t>(16, 0), true, 0, 0},
      {{5, 0, 0, 0, 0, 0, 0, 0, 1}, false, 5, 2},
      {{5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 5, 2},
  };
  for (const auto& c : cases) {
    const BigUint value = from_le_bytes(stack, c.bytes);
    EXPECT_TRUE(is_normal(stack, value));
    EXPECT_EQ(value.is_word(), c.word) << c.bytes.size();
    EXPECT_EQ(value.limbs().size(), c.length) << c.bytes.size();
    if (!value.limbs().empty()) {
      EXPECT_EQ(value.limbs()[0], c.low) << c.bytes.size();
    }
  }
  // 17 bytes take 3 limbs, and the capacity must follow the reserve rule for 3.
  EXPECT_EQ(from_le_bytes(stack, std::vector<uint8_t>(17, 1)).capacity(), capacity_for(3));
}

// Converting an atom to a BigUint and back must keep the value and its word form, and the atom
// must be direct just below 2^63.
TEST_F(BigUintTest, AtomConversionsKeepEveryForm) {
  const struct {
    std::vector<uint64_t> words;
    bool direct;
  } cases[] = {
      {{0}, true},     {{42}, true},    {{TWO_63 - 1}, true},     {{TWO_63}, false},
      {{ONES}, false}, {{0, 1}, false}, {{ONES, ONES, 7}, false},
  };
  for (const auto& c : cases) {
    const Atom atom =
        Atom::from_le_bytes(stack, {reinterpret_cast<const uint8_t*>(c.words.data()), c.words.size() * 8});
    const BigUint value = atom_as_bigint(stack, atom);
    EXPECT_EQ(value.is_word(), c.words.size() == 1);
    EXPECT_TRUE(value == limbs_of(stack, c.words));
    const Atom back = atom_from_bigint(stack, value);
    EXPECT_EQ(back.is_direct(), c.direct);
    EXPECT_TRUE(std::ranges::equal(back.as_bitslice().words(), c.words));
  }
}

// 2^63 · 2 = 2^64 needs 65 bits: its highest one is bit 64, and it fills two words.
TEST_F(BigUintTest, SixtyFiveBitsBecomeATwoWordIndirectAtom) {
  const Atom atom = atom_from_bigint(stack, mul(stack, BigUint(uint64_t{1} << 63), BigUint(2)));
  ASSERT_TRUE(atom.is_indirect());
  EXPECT_EQ(atom.size(), 2u);
  EXPECT_EQ(atom.as_bitslice().highest_one(), 64u);
}

// A word is less than any limb form; a longer limb form is greater; equal lengths compare from the
// top limb down. In {5, 9} against {6, 9}, the equal top limbs pass the decision to the low limbs.
TEST_F(BigUintTest, ComparisonOrdersByFormLengthThenTopLimb) {
  const struct {
    std::vector<uint64_t> a;
    std::vector<uint64_t> b;
    std::strong_ordering order;
  } cases[] = {
      {{3}, {3}, std::strong_ordering::equal},
      {{2}, {ONES}, std::strong_ordering::less},
      {{ONES}, {0, 1}, std::strong_ordering::less},
      {{0, 0, 1}, {ONES, ONES}, std::strong_ordering::greater},
      {{5, 9}, {6, 9}, std::strong_ordering::less},
      {{7, 9}, {6, 9}, std::strong_ordering::greater},
      {{ONES, 0, 4}, {ONES, 0, 4}, std::strong_ordering::equal},
  };
  for (const auto& c : cases) {
    const BigUint a = limbs_of(stack, c.a);
    const BigUint b = limbs_of(stack, c.b);
    EXPECT_EQ(a <=> b, c.order);
    // Swapping the operands must reverse the order, since 0 <=> x gives the opposite of x's
    // ordering.
    EXPECT_EQ(b <=> a, 0 <=> (a <=> b));
    EXPECT_EQ(a == b, c.order == std::strong_ordering::equal);
  }
}

// (2^128 - 1) + 1 = 2^128, which is {0, 0, 1}. Two limbs get capacity 4, so the carry limb fits
// and the moved-in buffer is kept.
TEST_F(BigUintTest, CarryAppendsALimbWithoutGrowing) {
  BigUint value = limbs_of(stack, {ONES, ONES});
  const uint64_t* buffer = value.limbs().data();
  const uint64_t capacity = value.capacity();
  value = add(stack, std::move(value), BigUint(1));
  EXPECT_TRUE(std::ranges::equal(value.limbs(), std::vector<uint64_t>{0, 0, 1}));
  EXPECT_EQ(value.limbs().data(), buffer);
  EXPECT_EQ(value.capacity(), capacity);
}

// (2^128 - 1) + (2^256 - 2^128 + 1) = 2^256. Its 5 limbs exceed capacity 4, so a new buffer is
// taken with capacity_for(5).
TEST_F(BigUintTest, CarryIntoAFullBufferGrowsItByTheReserveRule) {
  BigUint value = limbs_of(stack, {ONES, ONES});
  ASSERT_EQ(value.capacity(), 4u);
  const uint64_t* buffer = value.limbs().data();
  value = add(stack, std::move(value), limbs_of(stack, {1, 0, ONES, ONES}));
  EXPECT_TRUE(std::ranges::equal(value.limbs(), std::vector<uint64_t>{0, 0, 0, 0, 1}));
  EXPECT_NE(value.limbs().data(), buffer);
  EXPECT_EQ(value.capacity(), capacity_for(5));
  EXPECT_TRUE(is_normal(stack, value));
}

// 2·ONES = 2^65 - 2, which is {ONES - 1, 1}, and 2^32 · 2^32 = 2^64, which is {0, 1}. By contrast,
// 2^32 · 2^31 = 2^63 still fits a word, and multiplying by zero gives the zero word even from limb
// form.
TEST_F(BigUintTest, WordSumsAndProductsWidenToLimbs) {
  const BigUint sum = add(stack, BigUint(ONES), BigUint(ONES));
  EXPECT_TRUE(std::ranges::equal(sum.limbs(), std::vector<uint64_t>{ONES - 1, 1}));
  const BigUint product = mul(stack, BigUint(uint64_t{1} << 32), BigUint(uint64_t{1} << 32));
  EXPECT_TRUE(std::ranges::equal(product.limbs(), std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(mul(stack, BigUint(uint64_t{1} << 32), BigUint(uint64_t{1} << 31)).word(), TWO_63);
  EXPECT_TRUE(mul(stack, limbs_of(stack, {ONES, ONES}), BigUint()).is_zero());
}

// (2^128 - 1)(2^64 - 1) = 2^192 - 2^128 - 2^64 + 1, which is {1, ONES, ONES - 1}. Three limbs fit
// in capacity 4, so the product stays in place.
TEST_F(BigUintTest, LimbTimesWordWorksInItsOwnBuffer) {
  BigUint value = limbs_of(stack, {ONES, ONES});
  const uint64_t* buffer = value.limbs().data();
  value = mul(stack, std::move(value), BigUint(ONES));
  EXPECT_TRUE(std::ranges::equal(value.limbs(), std::vector<uint64_t>{1, ONES, ONES - 1}));
  EXPECT_EQ(value.limbs().data(), buffer);
}

// Differences reduce to normal form: equal operands give zero with no limbs, and {0, 0, 1} - 1
// drops to the two limbs {ONES, ONES}. Worked example: {3, 7, 9} - {4, 7} borrows at limb 0 and
// again at limb 1, leaving 8 on top.
TEST_F(BigUintTest, SubtractionBorrowsAndNormalises) {
  const struct {
    std::vector<uint64_t> a;
    std::vector<uint64_t> b;
    std::vector<uint64_t> difference;
  } cases[] = {
      {{5}, {5}, {}},
      {{5}, {0}, {5}},
      {{0, 1}, {1}, {ONES}},
      {{0, 0, 1}, {1}, {ONES, ONES}},
      {{3, 7}, {3, 7}, {}},
      {{3, 7, 9}, {4, 7}, {ONES, ONES, 8}},
      {{ONES, ONES}, {0}, {ONES, ONES}},
  };
  for (const auto& c : cases) {
    // sub takes no stack, so it can only write into its first operand's buffer.
    const BigUint difference = sub(limbs_of(stack, c.a), limbs_of(stack, c.b));
    EXPECT_TRUE(is_normal(stack, difference)) << c.a.size();
    EXPECT_TRUE(std::ranges::equal(difference.limbs(), c.difference)) << c.a.size() << " " << c.b.size();
  }
}

// 1 - 2 borrows, giving ONES; 2 - 1 = 1; and 3 is unchanged.
TEST_F(BigUintTest, LimbSubtractionWorksInItsOwnBuffer) {
  BigUint value = limbs_of(stack, {1, 2, 3});
  const uint64_t* buffer = value.limbs().data();
  value = sub(std::move(value), BigUint(2));
  EXPECT_EQ(value.limbs().data(), buffer);
  EXPECT_TRUE(std::ranges::equal(value.limbs(), std::vector<uint64_t>{ONES, 1, 3}));
}

TEST_F(BigUintTest, SubtractionBelowZeroIsFatal) {
  // The cases cover a word below a word, a word below limbs, equal lengths that differ low down,
  // and a shorter minuend.
  EXPECT_THAT([this] { sub(BigUint(4), BigUint(5)); }, PanicsWith("subtraction below zero"));
  EXPECT_THAT([this] { sub(BigUint(ONES), limbs_of(stack, {0, 1})); }, PanicsWith("subtraction below zero"));
  EXPECT_THAT([this] { sub(limbs_of(stack, {0, 1}), limbs_of(stack, {1, 1})); },
              PanicsWith("subtraction below zero"));
  EXPECT_THAT([this] { sub(limbs_of(stack, {0, 1}), limbs_of(stack, {0, 0, 1})); },
              PanicsWith("subtraction below zero"));
}

// A divisor with more limbs than the dividend gives quotient 0 and returns the dividend unchanged
// as the remainder.
TEST_F(BigUintTest, ShorterDividendGivesZeroAndItself) {
  const std::vector<uint64_t> dividend{5, 9};
  const auto [quotient, remainder] = div_rem(stack, limbs_of(stack, dividend), limbs_of(stack, {1, 0, 1}));
  EXPECT_TRUE(quotient.is_zero());
  EXPECT_TRUE(std::ranges::equal(remainder.limbs(), dividend));
  EXPECT_TRUE(rem(stack, BigUint(7), limbs_of(stack, {0, 1})) == BigUint(7));
}

TEST_F(BigUintTest, LimbByWordDividesInPlace) {
  // (10·2^64 + 3) / 10 = 2^64, which is {0, 1}, with remainder 3; the quotient reuses the
  // dividend's buffer.
  BigUint value = limbs_of(stack, {3, 10});  // 10 × 2^64 + 3
  const uint64_t* buffer = value.limbs().data();
  auto [quotient, remainder] = div_rem(stack, std::move(value), BigUint(10));
  EXPECT_EQ(quotient.limbs().data(), buffer);
  EXPECT_TRUE(std::ranges::equal(quotient.limbs(), std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(remainder.word(), 3u);
  EXPECT_EQ(div(stack, BigUint(100), BigUint(7)).word(), 14u);
}

TEST_F(BigUintTest, ZeroDivisorIsFatal) {
  // The same panic comes from div_rem, div and rem, whether the dividend is a word, limbs or zero.
  EXPECT_THAT([this] { div_rem(stack, BigUint(7), BigUint()); }, PanicsWith("divide by 0"));
  EXPECT_THAT([this] { div(stack, limbs_of(stack, {1, 2, 3}), BigUint()); }, PanicsWith("divide by 0"));
  EXPECT_THAT([this] { rem(stack, BigUint(), BigUint()); }, PanicsWith("divide by 0"));
}

TEST(BigUintStackTest, AFullStackRaisesOutOfMemory) {
  // The 8000 bytes need 1000 limbs plus the reserve, which a stack built with 1000 must not hold
  // after a frame push. The allocation must throw rather than return a truncated value.
  NockStack stack(1000, 0);
  stack.frame_push(0);
  const std::vector<uint8_t> bytes(8 * 1000, 1);
  EXPECT_THROW(from_le_bytes(stack, bytes), mem::OutOfMemory);
}

// Random operands of 1 to 10^4 limbs (never 0), lengths spread evenly on a log
// scale unless given, half of them with long runs of ones and zeros that stress carries, borrows
// and the divisor's normalisation.
class RandomOperands {
 public:
  // A fixed GMP seed, together with the fixed seed for lengths, makes every run draw the same
  // operands.
  RandomOperands() {
    gmp_randinit_mt(state_);
    gmp_randseed_ui(state_, 20261214);
  }
  ~RandomOperands() { gmp_randclear(state_); }
  RandomOperands(const RandomOperands&) = delete;
  RandomOperands& operator=(const RandomOperands&) = delete;

  void next(mpz_ptr out) {
    // Draws exp of a value uniform in [0, ln 10^4) and truncates it, so lengths run from 1 to 9999
    // limbs, spread evenly on a log scale.
    next(out, static_cast<uint64_t>(std::exp(std::uniform_real_distribution<>(0, std::log(1e4))(lengths_))));
  }
  void next(mpz_ptr out, uint64_t limbs) {
    // Taking away 0 to 63 bits keeps the top bit in the last limb. For example, 2 limbs minus 63
    // gives 65 bits, which still needs 2 limbs.
    const uint64_t bits = limbs * 64 - std::uniform_int_distribution<uint64_t>(0, 63)(lengths_);
    if (lengths_() % 2 == 0) {
      // mpz_rrandomb sets the top bit itself and makes long runs of ones and zeros.
      mpz_rrandomb(out, state_, bits);
    } else {
      mpz_urandomb(out, state_, bits);
      // Setting the top bit fixes the exact length and makes every operand nonzero, so it can
      // always serve as a divisor.
      mpz_setbit(out, bits - 1);
    }
  }

 private:
  gmp_randstate_t state_;
  // A separate engine picks lengths and branches, so GMP's stream stays independent of those
  // choices.
  std::mt19937_64 lengths_{7};
};

TEST_F(BigUintTest, ArithmeticMatchesGmpOnRandomOperands) {
  RandomOperands operands;
  Mpz a, b, expected, remainder;
  for (int round = 0; round < 400; ++round) {
    operands.next(a.get());
    // Equal lengths now and then, where carries leave the top limb.
    if (round % 4 == 0) {
      operands.next(b.get(), mpz_size(a.get()));
    } else {
      operands.next(b.get());
    }
    // Each round runs in its own frame; popping it frees the round's buffers, and is_normal
    // requires results to be inside it.
    stack.frame_push(0);
    const BigUint x = from_mpz(stack, a.get());
    const BigUint y = from_mpz(stack, b.get());
    EXPECT_EQ(x <=> y, mpz_cmp(a.get(), b.get()) <=> 0);

    mpz_add(expected.get(), a.get(), b.get());
    // add consumes its first operand, so x and y are cloned to keep them for later checks; both
    // argument orders are tried.
    EXPECT_TRUE(equals(stack, add(stack, clone(stack, x), y), expected.get())) << "add, round " << round;
    EXPECT_TRUE(equals(stack, add(stack, clone(stack, y), x), expected.get())) << "add, round " << round;

    mpz_mul(expected.get(), a.get(), b.get());
    EXPECT_TRUE(equals(stack, mul(stack, clone(stack, x), y), expected.get())) << "mul, round " << round;

    mpz_sub(expected.get(), a.get(), b.get());
    mpz_abs(expected.get(), expected.get());
    // sub is defined only for larger minus smaller, so the larger operand goes first and the
    // oracle takes |a - b|.
    const bool a_larger = mpz_cmp(a.get(), b.get()) >= 0;
    EXPECT_TRUE(equals(stack, a_larger ? sub(clone(stack, x), y) : sub(clone(stack, y), x), expected.get()))
        << "sub, round " << round;

    // For nonnegative operands, truncating division is the same as floor division, which div_rem
    // must match.
    mpz_tdiv_qr(expected.get(), remainder.get(), a.get(), b.get());
    auto [quotient, rest] = div_rem(stack, clone(stack, x), y);
    EXPECT_TRUE(equals(stack, quotient, expected.get())) << "div_rem, round " << round;
    EXPECT_TRUE(equals(stack, rest, remainder.get())) << "div_rem, round " << round;
    EXPECT_TRUE(equals(stack, div(stack, clone(stack, x), y), expected.get())) << "div, round " << round;
    EXPECT_TRUE(equals(stack, rem(stack, clone(stack, x), y), remainder.get())) << "rem, round " << round;

    // A value converted to an atom and back must equal the original operand.
    EXPECT_TRUE(equals(stack, atom_as_bigint(stack, atom_from_bigint(stack, x)), a.get()))
        << "atom, round " << round;
    stack.frame_pop();
  }
}

TEST_F(BigUintTest, WordOperandsMatchGmp) {
  RandomOperands operands;
  Mpz a, expected, remainder;
  std::mt19937_64 words(11);
  for (int round = 0; round < 200; ++round) {
    operands.next(a.get());
    // Shifting right by 0 to 63 spreads word sizes from full 64-bit words down to 0 and 1.
    const uint64_t word = words() >> (words() % 64);
    stack.frame_push(0);
    const BigUint x = from_mpz(stack, a.get());

    mpz_add_ui(expected.get(), a.get(), word);
    // Passing the word as the first operand covers the case where the limb operand must supply the
    // buffer.
    EXPECT_TRUE(equals(stack, add(stack, BigUint(word), x), expected.get())) << "add, round " << round;
    mpz_sub_ui(expected.get(), a.get(), word);
    // Checked only when the difference is not negative, because sub panics below zero.
    if (mpz_sgn(expected.get()) >= 0) {
      EXPECT_TRUE(equals(stack, sub(clone(stack, x), BigUint(word)), expected.get())) << "sub, round " << round;
    }
    mpz_mul_ui(expected.get(), a.get(), word);
    EXPECT_TRUE(equals(stack, mul(stack, BigUint(word), x), expected.get())) << "mul, round " << round;
    EXPECT_TRUE(equals(stack, mul(stack, clone(stack, x), BigUint(word)), expected.get()))
        << "mul, round " << round;
    // A zero word is skipped, because division by it panics.
    if (word != 0) {
      mpz_tdiv_qr_ui(expected.get(), remainder.get(), a.get(), word);
      auto [quotient, rest] = div_rem(stack, clone(stack, x), BigUint(word));
      EXPECT_TRUE(equals(stack, quotient, expected.get())) << "div_rem, round " << round;
      EXPECT_TRUE(equals(stack, rest, remainder.get())) << "div_rem, round " << round;
    }
    stack.frame_pop();
  }
}

}  // namespace
}  // namespace vm::bigint
