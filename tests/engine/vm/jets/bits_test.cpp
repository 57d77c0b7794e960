/*
 * Tests the bit-manipulation jets and their native helpers against expected atoms. Big wraps a GMP
 * integer so that expected values are computed independently of the jets, and atom turns a Big
 * into a noun in the same normal form the jets produce. A fixed table gives known answers. A
 * second table sorts malformed samples, which give a deterministic EXIT, from samples that exceed
 * size limits, which give FAIL. A property test then runs every jet over seeded random values and
 * several block sizes and compares the results with the same arithmetic done on Big.
 */
#include "vm/jets/bits.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "engine/vm/jets/jet_fixture.h"
#include "vm/jets/bits/layout.h"

namespace vm::jets::bits {
namespace {

using noun::D;
using noun::Noun;
using testing::EXIT;
using testing::FAIL;

// 2^47 bits: the size limit that the FAIL cases straddle.
constexpr uint64_t TWO_47 = uint64_t{1} << 47;
constexpr uint64_t TWO_63 = uint64_t{1} << 63;

// An arbitrary-precision integer for computing expected atoms independently.
class Big {
 public:
  // Each constructor initialises the mpz_t, and the destructor clears it, so every Big owns its
  // own GMP value.
  Big() { mpz_init(value_); }
  explicit Big(uint64_t v) { mpz_init_set_ui(value_, v); }
  Big(const Big& other) { mpz_init_set(value_, other.value_); }
  // The target is already initialised, so assignment only sets the value.
  Big& operator=(const Big& other) {
    mpz_set(value_, other.value_);
    return *this;
  }
  ~Big() { mpz_clear(value_); }

  mpz_ptr get() { return value_; }
  mpz_srcptr get() const { return value_; }
  // mpz_sizeinbase gives 1 for zero, so zero is special-cased to a length of 0 bits.
  uint64_t bits() const { return mpz_sgn(value_) == 0 ? 0 : mpz_sizeinbase(value_, 2); }

  Big shl(uint64_t n) const { return with([&](mpz_ptr r) { mpz_mul_2exp(r, value_, n); }); }
  // Floor division by 2^n is a right shift for the non-negative values used here.
  Big shr(uint64_t n) const { return with([&](mpz_ptr r) { mpz_fdiv_q_2exp(r, value_, n); }); }
  // The remainder mod 2^n keeps only the low n bits.
  Big low(uint64_t n) const { return with([&](mpz_ptr r) { mpz_fdiv_r_2exp(r, value_, n); }); }
  Big operator+(const Big& o) const { return with([&](mpz_ptr r) { mpz_add(r, value_, o.value_); }); }
  // Applies a two-operand GMP function, such as mpz_ior, into a fresh Big.
  Big op(void (*f)(mpz_ptr, mpz_srcptr, mpz_srcptr), const Big& o) const {
    return with([&](mpz_ptr r) { f(r, value_, o.value_); });
  }

 private:
  template <class F>
  Big with(F f) const {
    Big result;
    f(result.value_);
    return result;
  }
  mpz_t value_;
};

// Blocks of 2^bloq bits that x occupies.
uint64_t ref_met(uint64_t bloq, const Big& x) { return (x.bits() + (uint64_t{1} << bloq) - 1) >> bloq; }
// Blocks [from, from + count) of x.
Big ref_cut(uint64_t bloq, uint64_t from, uint64_t count, const Big& x) {
  // Drops the low from blocks, then keeps count blocks. For example, bloq 3, from 1, count 1 on
  // 0x1234 shifts out 8 bits and keeps 8, giving 0x12.
  return x.shr(from << bloq).low(count << bloq);
}

class BitsJetTest : public testing::JetFixture {
 protected:
  Noun atom(const Big& value) {
    // GMP exports no words for zero, so zero is returned directly.
    if (value.bits() == 0) return D(0);
    // Rounds the bit count up to whole 64-bit words.
    std::vector<uint64_t> words((value.bits() + 63) / 64);
    // Order -1 and size 8 write 64-bit words least significant first in native byte order, the
    // layout the indirect atom holds.
    mpz_export(words.data(), nullptr, -1, 8, 0, 0, value.get());
    auto [atom, data] = noun::IndirectAtom::new_zeroed(context.stack, words.size());
    std::copy(words.begin(), words.end(), data);
    // Normalising lets a result below 2^63 compare as the direct atom the jets return.
    return atom.normalize_as_atom();
  }

  // Values from 0 up to five words, with runs of zero and one bits.
  std::vector<Big> samples() {
    // A fixed seed makes every run draw the same values.
    std::mt19937_64 random(7);
    // Fixed edge values: zero, one, a full byte, the largest direct atom, the smallest indirect
    // one, and a full word.
    std::vector<Big> out = {Big(0), Big(1), Big(0xff), Big(TWO_63 - 1), Big(TWO_63),
                            Big(~uint64_t{0})};
    for (int i = 0; i < 24; ++i) {
      Big value;
      // Lengths cycle through 1 to 5 words.
      const int words = 1 + i % 5;
      for (int w = 0; w < words; ++w) {
        // Every third value ANDs two draws, which leaves sparser words with longer runs of zeros.
        const uint64_t word = i % 3 == 0 ? random() & random() : random();
        // Words are appended below the existing ones, so the first word drawn ends up the most
        // significant.
        value = value.shl(64) + Big(word);
      }
      // A shift of 0 to 63 bits keeps lengths from always being whole words.
      out.push_back(value.shr(random() % 64));
    }
    return out;
  }
};

TEST_F(BitsJetTest, KnownAnswers) {
  // Some worked answers: met 7 of words 1, 2, 3 is 130 bits, which rounds up to two 128-bit
  // blocks. cat 46 0 1 gives 1 because met of 0 is zero blocks. rev 3 3 0x1234 reverses bytes 34
  // 12 00 into 0x341200. sew places one byte of 0xff at byte 4 of 0x12.
  const testing::JetCase cases[] = {
      {"bex 0", jet_bex, D(0), D(1)},
      {"bex 62 is direct", jet_bex, D(62), D(uint64_t{1} << 62)},
      {"bex 63 is indirect", jet_bex, D(63), big({TWO_63})},
      {"bex 130", jet_bex, D(130), big({0, 0, 4})},
      {"met 3 0", jet_met, T(3, 0), D(0)},
      {"met 0 1", jet_met, T(0, 1), D(1)},
      {"met 3 0x1234", jet_met, T(3, 0x1234), D(2)},
      {"met 7 of three words", jet_met, T(7, big({1, 2, 3})), D(2)},
      {"xeb 0", jet_xeb, D(0), D(0)},
      {"xeb 1", jet_xeb, D(1), D(1)},
      {"xeb 2^64", jet_xeb, big({0, 1}), D(65)},
      {"lsh of 0", jet_lsh, T(T(0, 1000), 0), D(0)},
      {"lsh [3 1]", jet_lsh, T(T(3, 1), 0x12), D(0x1200)},
      {"lsh 6 past a word", jet_lsh, T(6, 5), big({0, 5})},
      {"rsh [3 1] 0x1234", jet_rsh, T(T(3, 1), 0x1234), D(0x12)},
      {"rsh [3 5] 0x1234", jet_rsh, T(T(3, 5), 0x1234), D(0)},
      {"end [3 0]", jet_end, T(T(3, 0), 0x1234), D(0)},
      {"end [3 8] keeps the atom", jet_end, T(T(3, 8), 0x1234), D(0x1234)},
      {"end 3", jet_end, T(3, 0x1234), D(0x34)},
      {"cut 3 [1 1] 0x1234", jet_cut, T(3, T(1, 1), 0x1234), D(0x12)},
      {"cut with length 0", jet_cut, T(3, T(1, 0), 0x1234), D(0)},
      {"cat 3 0x12 0x34", jet_cat, T(3, 0x12, 0x34), D(0x3412)},
      {"cat 3 0 0", jet_cat, T(3, 0, 0), D(0)},
      {"cat 46 0 1", jet_cat, T(46, 0, 1), D(1)},
      {"can 3", jet_can, T(3, list({T(1, 0x1234), T(1, 0x56)})), D(0x5634)},
      {"can of ~", jet_can, T(3, 0), D(0)},
      {"rap skips a 0", jet_rap, T(3, list({D(0x12), D(0), D(0x34)})), D(0x3412)},
      {"rep 3", jet_rep, T(3, list({D(0x1234), D(0x56)})), D(0x5634)},
      {"rep [3 2]", jet_rep, T(T(3, 2), list({D(0x1234), D(0x56)})), D(0x561234)},
      {"rep of ~", jet_rep, T(3, 0), D(0)},
      {"rip 3", jet_rip, T(3, 0x1234), list({D(0x34), D(0x12)})},
      {"rip [3 2]", jet_rip, T(T(3, 2), 0x123456), list({D(0x3456), D(0x12)})},
      {"rip 3 0", jet_rip, T(3, 0), D(0)},
      {"rip with step 0 of 0", jet_rip, T(T(3, 0), 0), D(0)},
      {"rip [46 4] 1", jet_rip, T(T(46, 4), 1), list({D(1)})},
      {"rev 3 2", jet_rev, T(3, 2, 0x1234), D(0x3412)},
      {"rev 3 3", jet_rev, T(3, 3, 0x1234), D(0x341200)},
      {"rev 7 1 5", jet_rev, T(7, 1, 5), D(5)},
      {"rev 63 1 5", jet_rev, T(63, 1, 5), D(5)},
      {"rev ignores blocks past len", jet_rev, T(3, 1, 0x1234), D(0x34)},
      {"rev of zero low blocks", jet_rev, T(3, 1, 0x100), D(0)},
      {"rev of 0 by many blocks", jet_rev, T(3, uint64_t{1} << 50, 0), D(0)},
      {"sew 3 [1 1 0xff] 0x1234", jet_sew, T(3, T(1, 1, 0xff), 0x1234), D(0xff34)},
      {"sew 3 [4 1 0xff] 0x12", jet_sew, T(3, T(4, 1, 0xff), 0x12), D(0xff00000012)},
      {"sew with count 0", jet_sew, T(3, T(4, 0, 0xff), 0x12), D(0x12)},
      {"sew with a short donor", jet_sew, T(3, T(0, 2, 0xff), 0x123456), D(0x1200ff)},
      {"dis", jet_dis, T(0xff, 0x0f0f), D(0x0f)},
      {"dis clears above the shorter", jet_dis, T(big({1, 1}), 3), D(1)},
      {"mix with itself", jet_mix, T(big({5, 6}), big({5, 6})), D(0)},
      {"con 0 x", jet_con, T(0, big({5, 6})), big({5, 6})},
  };
  check(cases);
}

// Cells where atoms are expected, indirect bloqs or steps, improper lists and bloq 64 in rev give
// EXIT. A bloq of 47 or more, results of 2^47 bits or more, and ends that overflow give FAIL; bloq
// 46 is still accepted.
TEST_F(BitsJetTest, MalformedSamplesAndLimits) {
  const Noun indirect = big({TWO_63});
  const testing::JetCase cases[] = {
      {"bite [46 1] is accepted", jet_end, T(T(46, 1), 5), D(5)},
      {"bite [47 1]", jet_end, T(T(47, 1), 5), FAIL},
      {"bite 47", jet_lsh, T(47, 5), FAIL},
      {"bite with an indirect bloq", jet_end, T(T(indirect, 1), 5), EXIT},
      {"bite with an indirect step", jet_rsh, T(T(3, indirect), 5), EXIT},
      {"bite that is a cell of cells", jet_rip, T(T(T(1, 1), 1), 5), EXIT},
      {"bare bloq 47", jet_met, T(47, 5), FAIL},
      {"bare bloq indirect", jet_cat, T(indirect, 1, 1), EXIT},
      {"atom expected", jet_met, T(3, T(1, 2)), EXIT},
      {"bex of an indirect atom", jet_bex, indirect, EXIT},
      {"bex beyond the stack", jet_bex, D(uint64_t{1} << 40), FAIL},
      {"lsh [0 2^47] 1", jet_lsh, T(T(0, TWO_47), 1), FAIL},
      {"lsh 1 by 2^47 - 1 bits", jet_lsh, T(T(0, TWO_47 - 1), 1), FAIL},
      {"lsh beyond the stack", jet_lsh, T(T(6, (uint64_t{1} << 41) - 2), 1), FAIL},
      {"cut 0 [2^47 1]", jet_cut, T(0, T(TWO_47, 1), 5), FAIL},
      {"cut whose end passes 2^47", jet_cut, T(0, T(TWO_47 - 1, 2), 5), FAIL},
      {"cut with an indirect offset", jet_cut, T(0, T(indirect, 1), 5), EXIT},
      {"cat 46 1 1", jet_cat, T(46, 1, 1), FAIL},
      {"can ending in 7", jet_can, T(3, T(T(1, 1), 7)), EXIT},
      {"can item an atom", jet_can, T(3, list({D(1)})), EXIT},
      {"can step indirect", jet_can, T(3, list({T(indirect, 1)})), EXIT},
      {"can tail a cell", jet_can, T(3, list({T(1, T(1, 1))})), EXIT},
      {"can steps summing to 2^47", jet_can, T(0, list({T(TWO_47 - 1, 1), T(1, 1)})), FAIL},
      {"rap item a cell", jet_rap, T(3, list({T(1, 1)})), EXIT},
      {"rap improper", jet_rap, T(3, T(1, 2)), EXIT},
      {"rep item a cell", jet_rep, T(3, list({T(1, 1)})), EXIT},
      {"rep improper", jet_rep, T(3, T(1, 2)), EXIT},
      {"rep past the block limit", jet_rep, T(T(0, TWO_47 - 1), list({D(1), D(1)})), FAIL},
      {"rep bloq 47", jet_rep, T(47, 0), FAIL},
      {"rip with step 0", jet_rip, T(T(3, 0), 5), EXIT},
      {"rev bloq 64", jet_rev, T(64, 1, 5), EXIT},
      {"rev indirect length", jet_rev, T(3, indirect, 5), EXIT},
      {"rev past the limit", jet_rev, T(63, 2, 5), FAIL},
      {"sew count of two words", jet_sew, T(3, T(1, big({0, 1}), 1), 5), EXIT},
      {"sew whose end overflows", jet_sew, T(3, T(big({~uint64_t{0}}), 1, 1), 5), FAIL},
      {"sew past the block limit", jet_sew, T(0, T(TWO_47 - 1, 1, 1), 5), FAIL},
      {"mix of a cell", jet_mix, T(T(1, 1), 1), EXIT},
  };
  check(cases);
  // None of them reads through an atom subject.
  for (const Jet jet : {jet_bex, jet_cut, jet_rev, jet_sew, jet_xeb, jet_rep, jet_can}) {
    // Called directly with 0 as the whole subject, so there is no sample cell to take apart.
    EXPECT_TRUE(gives(jet(context, D(0)), EXIT));
  }
}

TEST(BitsLayoutTest, ResultsUpTo2To47Minus64Bits) {
  // With bloq 6, 2^41 - 1 blocks is 2^47 - 64 bits and passes, while 2^41 blocks reaches 2^47 and
  // fails.
  EXPECT_TRUE(layout::check_result_blocks(6, (uint64_t{1} << 41) - 1));
  EXPECT_EQ(layout::check_result_blocks(6, uint64_t{1} << 41), std::unexpected(BAIL_FAIL));
  EXPECT_TRUE(layout::check_result_blocks(0, util::MAX_RESULT_BITS));
  EXPECT_EQ(layout::check_result_blocks(0, util::MAX_RESULT_BITS + 1), std::unexpected(BAIL_FAIL));
  // 2^20 blocks of 2^46 bits is 2^66 bits, more than a 64-bit count can hold.
  EXPECT_EQ(layout::check_result_blocks(46, uint64_t{1} << 20), std::unexpected(BAIL_FAIL));
}

// Every jet against the same arithmetic done on arbitrary-precision integers.
TEST_F(BitsJetTest, AgreesWithIntegerArithmetic) {
  const auto values = samples();
  // Bloqs 7 and 8 give blocks wider than a word, and 3 and 5 give blocks narrower than one.
  for (uint64_t bloq : {0, 1, 3, 5, 6, 7, 8}) {
    for (size_t i = 0; i < values.size(); ++i) {
      const Big& x = values[i];
      // A second sample taken by a fixed index permutation, so x and y are usually different
      // values.
      const Big& y = values[(i * 7 + 3) % values.size()];
      const Noun nx = atom(x);
      const Noun ny = atom(y);
      // met rounds x's bit length up to whole blocks of 2^bloq bits.
      const uint64_t blocks = ref_met(bloq, x);
      const uint64_t step = 1 + i % 5;
      const uint64_t from = i % 4;
      const std::string at = "bloq " + std::to_string(bloq) + " value " + std::to_string(i);

      EXPECT_TRUE(gives(call(jet_met, T(bloq, nx)), D(blocks))) << at;
      EXPECT_TRUE(gives(call(jet_lsh, T(T(bloq, step), nx)), atom(x.shl(step << bloq)))) << at;
      EXPECT_TRUE(gives(call(jet_rsh, T(T(bloq, step), nx)), atom(x.shr(step << bloq)))) << at;
      EXPECT_TRUE(gives(call(jet_end, T(T(bloq, step), nx)), atom(x.low(step << bloq)))) << at;
      EXPECT_TRUE(gives(call(jet_cut, T(bloq, T(from, step), nx)),
                        atom(ref_cut(bloq, from, step, x))))
          << at;
      // y starts at the first block boundary above x.
      EXPECT_TRUE(gives(call(jet_cat, T(bloq, nx, ny)), atom(x + y.shl(blocks << bloq)))) << at;

      Big reversed;
      // rev over step + 1 blocks moves block j to position step - j and drops blocks past that
      // length. For example, bloq 3 with two blocks of 0x1234 gives 0x3412.
      for (uint64_t j = 0; j < step + 1; ++j) {
        reversed = reversed + ref_cut(bloq, j, 1, x).shl((step - j) << bloq);
      }
      EXPECT_TRUE(gives(call(jet_rev, T(bloq, step + 1, nx)), atom(reversed))) << at;

      // The low from blocks of x, then step blocks of y, then x's own blocks from from + step
      // upward.
      const Big sewn = x.low(from << bloq) + ref_cut(bloq, 0, step, y).shl(from << bloq) +
                       x.shr((from + step) << bloq).shl((from + step) << bloq);
      EXPECT_TRUE(gives(call(jet_sew, T(bloq, T(from, step, ny), nx)), atom(sewn))) << at;

      // The list items [step x], [from y] and [blocks x] are laid end to end. A from of 0 adds
      // nothing, and the last item takes all of x's blocks.
      const Big joined =
          x.low(step << bloq) + y.low(from << bloq).shl(step << bloq) + x.shl((step + from) << bloq);
      EXPECT_TRUE(gives(call(jet_can, T(bloq, list({T(step, nx), T(from, ny), T(blocks, nx)}))),
                        atom(joined)))
          << at;
      // rep takes each item's low step blocks as one fixed-width slot.
      const Big packed = x.low(step << bloq) + y.low(step << bloq).shl(step << bloq);
      EXPECT_TRUE(gives(call(jet_rep, T(T(bloq, step), list({nx, ny}))), atom(packed))) << at;
      // rap lays each item at its full block length with no padding, so a zero y takes no room.
      EXPECT_TRUE(gives(call(jet_rap, T(bloq, list({nx, ny, nx}))),
                        atom(x + y.shl(blocks << bloq) +
                             x.shl((blocks + ref_met(bloq, y)) << bloq))))
          << at;

      std::vector<Noun> chunks;
      // Cuts step blocks at a time from the low end until nothing is left; x = 0 gives the empty
      // list.
      for (Big rest = x; rest.bits() != 0; rest = rest.shr(step << bloq)) {
        chunks.push_back(atom(rest.low(step << bloq)));
      }
      EXPECT_TRUE(gives(call(jet_rip, T(T(bloq, step), nx)), list(chunks))) << at;
    }
  }
  // The bitwise jets and xeb take a plain pair or atom, so they are checked outside the bloq loop,
  // with a second permutation for y.
  for (size_t i = 0; i < values.size(); ++i) {
    const Big& x = values[i];
    const Big& y = values[(i * 5 + 1) % values.size()];
    const Noun sample = T(atom(x), atom(y));
    EXPECT_TRUE(gives(call(jet_con, sample), atom(x.op(mpz_ior, y)))) << i;
    EXPECT_TRUE(gives(call(jet_dis, sample), atom(x.op(mpz_and, y)))) << i;
    EXPECT_TRUE(gives(call(jet_mix, sample), atom(x.op(mpz_xor, y)))) << i;
    // xeb is the bit length, 0 for zero.
    EXPECT_TRUE(gives(call(jet_xeb, atom(x)), D(x.bits()))) << i;
  }
}

TEST_F(BitsJetTest, NativeFunctions) {
  // Calls the native helpers directly on the fixture's stack. bex 64 needs a second word.
  EXPECT_TRUE(equal(util::bex(context.stack, 64), big({0, 1})));
  const noun::Atom three_words = big({1, 2, 3}).as_atom_unchecked();
  // 130 bits fit in one block of 2^46 bits.
  EXPECT_EQ(util::met(46, three_words), 1u);
  EXPECT_TRUE(gives(util::lsh(context.stack, 3, 2, D(1)), D(0x10000)));
  // rip of 5 by single bits gives 1, 0, 1, lowest first.
  EXPECT_TRUE(gives(util::rip(context.stack, 0, 1, D(5)), list({D(1), D(0), D(1)})));
  EXPECT_TRUE(gives(util::rap(context.stack, 3, list({D(1), D(2)})), D(0x201)));
  // 1 in two bytes, then 2 in one byte, gives 0x20001; rep with bite [3 2] below lays out the same
  // bytes.
  EXPECT_TRUE(gives(util::can(context.stack, 3, list({T(2, 1), T(1, 2)})), D(0x20001)));
  EXPECT_TRUE(equal(util::con(context.stack, D(4), D(1)), D(5)));
  EXPECT_TRUE(gives(rep(context.stack, T(3, 2), list({D(1), D(2)})), D(0x20001)));
}

}  // namespace
}  // namespace vm::jets::bits
