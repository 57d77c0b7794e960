/*
 * Tests the arithmetic and comparison jets on atoms that are direct up to 2^63 - 1 and otherwise
 * indirect arrays of 64-bit words. A table of known answers probes carry, borrow and normal-form
 * boundaries. max and min are checked to return one of their operands itself, dec is traced across
 * word borrows, and malformed samples must exit. MathOracleTest then takes GMP as the reference
 * for every pair from a list of operands near the word limits, moving values between atoms and mpz
 * through least-significant-first words and bytes.
 */
#include "vm/jets/math.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/vm/jets/jet_fixture.h"

namespace vm::jets::math {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;

constexpr uint64_t ONES = ~uint64_t{0};
constexpr uint64_t TWO_63 = uint64_t{1} << 63;
// The largest direct atom; adding 1 yields the indirect big({TWO_63}).
constexpr uint64_t DIRECT_MAX = TWO_63 - 1;

class MathJetTest : public testing::JetFixture {
 protected:
  // Comparison jets answer 0 for yes and 1 for no.
  Noun yes() { return D(0); }
  Noun no() { return D(1); }
};

// One row: a name printed on failure, the jet, its two operands as the sample, and either a
// product or EXIT.
struct Case {
  const char* name;
  Jet jet;
  Noun a;
  Noun b;
  JetResult expected;
};

TEST_F(MathJetTest, PairJetsGiveKnownAnswers) {
  // Worked values: (2^63 - 1)^2 = 2^126 - 2^64 + 1, which is low word 1 and high word 2^62 - 1.
  // 2^64 / 10 is 1844674407370955161 remainder 6. A smaller top word makes sub exit even when the
  // low word is smaller too. Equal atoms built separately must subtract to 0 by value, not by
  // identity.
  const Case cases[] = {
      {"add at the direct limit", jet_add, D(DIRECT_MAX), D(0), D(DIRECT_MAX)},
      {"add past the direct limit", jet_add, D(DIRECT_MAX), D(1), big({TWO_63})},
      {"add carries into a new word", jet_add, big({ONES}), D(1), big({0, 1})},
      {"add of indirect atoms", jet_add, big({0, 1}), big({ONES}), big({ONES, 1})},
      {"add of a short and a long atom", jet_add, D(5), big({0, 0, 1}), big({5, 0, 1})},
      {"sub to zero", jet_sub, D(5), D(5), D(0)},
      {"sub below zero", jet_sub, D(4), D(5), EXIT},
      {"sub of equal indirect atoms stored apart", jet_sub, big({7, 1}), big({7, 1}), D(0)},
      {"sub down to a direct atom", jet_sub, big({TWO_63}), D(1), D(DIRECT_MAX)},
      {"sub borrows across words", jet_sub, big({0, 0, 1}), D(1), big({ONES, ONES})},
      {"sub of an indirect from a direct", jet_sub, D(3), big({TWO_63}), EXIT},
      {"sub with a smaller top word", jet_sub, big({5, 1}), big({6, 1}), EXIT},
      {"sub of a longer atom", jet_sub, big({5, 1}), big({6, 1, 1}), EXIT},
      {"mul at the direct limit", jet_mul, D(7), D(DIRECT_MAX / 7), D(DIRECT_MAX)},
      {"mul to one indirect word", jet_mul, D(uint64_t{1} << 32), D(uint64_t{1} << 31), big({TWO_63})},
      {"mul to two words", jet_mul, D(uint64_t{1} << 32), D(uint64_t{1} << 32), big({0, 1})},
      {"mul of the largest direct atoms", jet_mul, D(DIRECT_MAX), D(DIRECT_MAX),
       big({1, (uint64_t{1} << 62) - 1})},
      {"mul of indirect atoms", jet_mul, big({0, 1}), big({0, 1}), big({0, 0, 1})},
      {"mul by zero", jet_mul, D(0), big({3, 4}), D(0)},
      {"div by zero", jet_div, D(7), D(0), EXIT},
      {"div of an indirect by zero", jet_div, big({7, 1}), D(0), EXIT},
      {"div of words", jet_div, D(7), D(2), D(3)},
      {"div of an indirect atom", jet_div, big({0, 1}), D(2), big({TWO_63})},
      {"div of a shorter dividend", jet_div, D(5), big({0, 1}), D(0)},
      {"div of indirect atoms", jet_div, big({0, 0, 1}), big({0, 1}), big({0, 1})},
      {"mod by zero", jet_mod, D(7), D(0), EXIT},
      {"mod of words", jet_mod, D(7), D(2), D(1)},
      {"mod of 2^64 by 10", jet_mod, big({0, 1}), D(10), D(6)},
      {"mod of indirect atoms", jet_mod, big({5, 1}), big({0, 1}), D(5)},
      {"dvr by zero", jet_dvr, D(7), D(0), EXIT},
      {"dvr of words", jet_dvr, D(7), D(2), T(3, 1)},
      {"dvr of 2^64 by 10", jet_dvr, big({0, 1}), D(10), T(D(1844674407370955161), 6)},
      {"dvr of indirect atoms", jet_dvr, big({7, 1}), big({0, 1}), T(1, 7)},
      {"gte of equals", jet_gte, D(3), D(3), yes()},
      {"gth of equals", jet_gth, D(3), D(3), no()},
      {"lte of equals", jet_lte, D(3), D(3), yes()},
      {"lth of equals", jet_lth, D(3), D(3), no()},
      {"lth of a direct and an indirect atom", jet_lth, D(DIRECT_MAX), big({TWO_63}), yes()},
      {"gth of a direct and an indirect atom", jet_gth, D(3), big({TWO_63}), no()},
      {"gth by the top word", jet_gth, big({0, 2}), big({ONES, 1}), yes()},
      {"gth by the low word", jet_gth, big({1, 1}), big({0, 1}), yes()},
      {"lte by the length", jet_lte, big({0, 1}), big({ONES}), no()},
      {"gte of equal indirect atoms", jet_gte, big({9, 9}), big({9, 9}), yes()},
  };
  for (const auto& c : cases) EXPECT_TRUE(gives(call(c.jet, c.a, c.b), c.expected)) << c.name;
}

TEST_F(MathJetTest, MaxAndMinGiveAnOperandItself) {
  const Noun a = big({1, 2});
  // Same value as a but built separately, so is_same can tell which one a jet returned.
  const Noun equal_to_a = big({1, 2});
  const Noun larger = big({0, 3});
  // On ties both max and min return their first operand, as the three equal rows show.
  const struct {
    Jet jet;
    Noun a;
    Noun b;
    Noun expected;
  } cases[] = {
      {jet_max, a, larger, larger},   {jet_max, larger, a, larger}, {jet_min, a, larger, a},
      {jet_min, larger, a, a},        {jet_max, a, equal_to_a, a},  {jet_min, a, equal_to_a, a},
      {jet_max, equal_to_a, a, equal_to_a}, {jet_max, D(3), a, a},  {jet_min, D(3), a, D(3)},
  };
  for (const auto& c : cases) {
    const auto result = call(c.jet, c.a, c.b);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->is_same(c.expected)) << debug_string(*result);
  }
}

// big({0, 6}) must borrow from the high word: 6·2^64 - 1 = 5·2^64 + (2^64 - 1).
TEST_F(MathJetTest, DecBorrowsDownToTheLowestSetBit) {
  const struct {
    Noun a;
    JetResult expected;
  } cases[] = {
      {D(0), EXIT},
      {D(1), D(0)},
      {D(DIRECT_MAX), D(DIRECT_MAX - 1)},
      {big({TWO_63}), D(DIRECT_MAX)},
      {big({0, 1}), big({ONES})},
      {big({0, 0, 1}), big({ONES, ONES})},
      {big({4, 1}), big({3, 1})},
      {big({0, 6}), big({ONES, 5})},
  };
  for (const auto& c : cases) EXPECT_TRUE(gives(call(jet_dec, c.a), c.expected)) << debug_string(c.a);
  // 2^128 - 1 needs only two words, so dec must drop the emptied top word instead of keeping
  // three.
  const auto dec_128 = call(jet_dec, big({0, 0, 1}));
  ASSERT_TRUE(dec_128 && dec_128->is_indirect());
  EXPECT_EQ(dec_128->as_indirect_unchecked().size(), 2u);
}

TEST_F(MathJetTest, MalformedSamplesExit) {
  const Jet pair_jets[] = {jet_add, jet_div, jet_dvr, jet_gte, jet_gth, jet_lte, jet_lth,
                           jet_max, jet_min, jet_mod, jet_mul, jet_sub};
  for (const Jet jet : pair_jets) {
    // A bare atom subject, a one-atom sample, and a cell in either operand must all exit.
    EXPECT_TRUE(gives(jet(context, D(7)), EXIT));
    EXPECT_TRUE(gives(call(jet, D(5)), EXIT));
    EXPECT_TRUE(gives(call(jet, T(1, 2), D(3)), EXIT));
    EXPECT_TRUE(gives(call(jet, D(3), T(1, 2)), EXIT));
  }
  EXPECT_TRUE(gives(jet_dec(context, D(7)), EXIT));
  EXPECT_TRUE(gives(call(jet_dec, T(1, 2)), EXIT));
}

// GMP's integers, the oracle for every pair of operands around the word limits.
class MathOracleTest : public MathJetTest {
 protected:
  // mpz_sizeinbase is exact for base 256, so the extra byte is slack. Resizing to written trims
  // it, and for zero mpz_export writes nothing.
  Noun atom_of(mpz_srcptr value) {
    std::vector<uint8_t> bytes(mpz_sizeinbase(value, 256) + 1);
    size_t written = 0;
    mpz_export(bytes.data(), &written, -1, 1, 0, 0, value);
    bytes.resize(written);
    return le(bytes);
  }
  void set(mpz_ptr out, Noun atom) {
    const noun::Atom value = atom.as_atom_unchecked();
    const auto words = value.as_bitslice().words();
    // Imports the atom's 64-bit words least significant first, with native byte order inside each
    // word.
    mpz_import(out, words.size(), -1, 8, 0, 0, words.data());
  }
};

TEST_F(MathOracleTest, ArithmeticMatchesGmp) {
  const Noun operands[] = {D(0),          D(1),           D(10),           D(DIRECT_MAX),
                           big({TWO_63}), big({ONES}),    big({0, 1}),     big({ONES, ONES}),
                           big({0, 0, 1}), big({3, TWO_63, 5}), big({ONES, 0, ONES, 7})};
  mpz_t a, b, expected, remainder;
  // The four values are set up once and reused for every pair; mpz_clears frees them at the end.
  mpz_inits(a, b, expected, remainder, nullptr);
  for (const Noun x : operands) {
    for (const Noun y : operands) {
      set(a, x);
      set(b, y);
      const std::string name = debug_string(x) + " " + debug_string(y);
      mpz_add(expected, a, b);
      EXPECT_TRUE(gives(call(jet_add, x, y), atom_of(expected))) << "add " << name;
      mpz_mul(expected, a, b);
      EXPECT_TRUE(gives(call(jet_mul, x, y), atom_of(expected))) << "mul " << name;
      mpz_sub(expected, a, b);
      // A negative difference must exit rather than wrap.
      EXPECT_TRUE(gives(call(jet_sub, x, y), mpz_sgn(expected) < 0 ? EXIT : atom_of(expected))) << "sub " << name;
      const int order = mpz_cmp(a, b);
      EXPECT_TRUE(gives(call(jet_lth, x, y), D(order < 0 ? 0 : 1))) << "lth " << name;
      EXPECT_TRUE(gives(call(jet_gte, x, y), D(order >= 0 ? 0 : 1))) << "gte " << name;
      // Division by zero is covered in the table and skipped here, since GMP cannot compute it.
      if (mpz_sgn(b) == 0) continue;
      // Floor division of non-negative values is plain truncation, giving quotient and remainder
      // together.
      mpz_fdiv_qr(expected, remainder, a, b);
      EXPECT_TRUE(gives(call(jet_div, x, y), atom_of(expected))) << "div " << name;
      EXPECT_TRUE(gives(call(jet_mod, x, y), atom_of(remainder))) << "mod " << name;
      EXPECT_TRUE(gives(call(jet_dvr, x, y), T(atom_of(expected), atom_of(remainder)))) << "dvr " << name;
    }
  }
  mpz_clears(a, b, expected, remainder, nullptr);
}

TEST_F(MathOracleTest, ResultsAreInNormalForm) {
  // 2^63 needs exactly one indirect word.
  const auto sum = call(jet_add, D(DIRECT_MAX), D(1));
  ASSERT_TRUE(sum && sum->is_indirect());
  EXPECT_EQ(sum->as_indirect_unchecked().size(), 1u);
  // 2^64 / 4 = 2^62 falls below the direct limit, so the quotient must come back direct.
  const auto quotient = call(jet_div, big({0, 1}), D(4));
  ASSERT_TRUE(quotient);
  EXPECT_TRUE(quotient->is_direct());
}

}  // namespace
}  // namespace vm::jets::math
