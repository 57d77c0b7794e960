/*
 * Tests the bpoly jets: list conversion, add, subtract, negate, scale, multiply, Hadamard product,
 * zero test, lifted evaluation, the transforms ntt, fft, shift and coseword, and division with
 * remainder. Results are compared with expected nouns through check, or with messages through
 * check_events. The cases show that add and subtract keep the longer length and copy its top raw.
 * A cancelled top stays zero, and a single coefficient evaluates to a bare Belt. Long products are
 * checked against a schoolbook reference built from the field operations.
 */
#include "prover_jets/jets/bp_jets.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"
#include "prover_jets/form/poly.h"

namespace prover_jets::jets::bp_jets {
namespace {

using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;

constexpr uint64_t TWO_63 = uint64_t{1} << 63;
// The order-4 root; ntt with it gives the same values as the length-4 fft.
constexpr uint64_t ROOT_4 = uint64_t{1} << 48;
const std::string NOT_POWER = "prover_jets::form::belt ordered_root: not power of two";

class BpJetsTest : public testing::ProverJetFixture {
 protected:
  Noun empty() { return bpoly({}); }
};

// {1 2 3}·{4 5} = {4, 5 + 8, 10 + 12, 15} = {4 13 22 15}. A zero or empty factor collapses the
// product to one zero, but a nonzero product keeps its top zeros. is-zero answers 0 (yes) for
// empty and all-zero bpolys.
TEST_F(BpJetsTest, ArithmeticKeepsLengthsAndTopZeros) {
  const vm::testing::JetCase cases[] = {
      {"to-list of the empty bpoly", bpoly_to_list_jet, empty(), D(0)},
      {"to-list keeps big words one-word", bpoly_to_list_jet, bpoly({1, TWO_63}),
       T(1, word(TWO_63), 0)},
      {"add of empties", bpadd_jet, T(empty(), empty()), empty()},
      {"add copies the longer's top", bpadd_jet, T(bpoly({1, 2, 3}), bpoly({P - 1})),
       bpoly({0, 2, 3})},
      {"add keeps a cancelled top", bpadd_jet, T(bpoly({1, 2}), bpoly({1, P - 2})), bpoly({2, 0})},
      {"add copies raw words", bpadd_jet, T(bpoly({1}), bpoly({1, P + 3})), bpoly({2, P + 3})},
      {"neg", bpneg_jet, bpoly({0, 1, P - 1}), bpoly({0, P - 1, 1})},
      {"sub negates the longer second", bpsub_jet, T(bpoly({5}), bpoly({3, 0, 4})),
       bpoly({2, 0, P - 4})},
      {"sub copies the longer first", bpsub_jet, T(bpoly({5, 6}), bpoly({7})), bpoly({P - 2, 6})},
      {"scal", bpscal_jet, T(3, bpoly({1, P - 1})), bpoly({3, P - 3})},
      {"scal by a two-word atom", bpscal_jet, T(big({0, 1}), bpoly({1})), EXIT},
      {"mul", bpmul_jet, T(bpoly({1, 2, 3}), bpoly({4, 5})), bpoly({4, 13, 22, 15})},
      {"mul keeps top zeros", bpmul_jet, T(bpoly({3, 0}), bpoly({5})), bpoly({15, 0})},
      {"mul by an all-zero bpoly", bpmul_jet, T(bpoly({0, 0}), bpoly({5, 6})), bpoly({0})},
      {"mul by the empty bpoly", bpmul_jet, T(bpoly({5}), empty()), bpoly({0})},
      {"hadamard", bp_hadamard_jet, T(bpoly({2, 3}), bpoly({5, P - 1})), bpoly({10, P - 3})},
      {"hadamard of unequal lengths", bp_hadamard_jet, T(bpoly({2, 3}), bpoly({5})), EXIT},
      {"is-zero of empty", bp_is_zero_jet, empty(), D(0)},
      {"is-zero of zeros", bp_is_zero_jet, bpoly({0, 0, 0}), D(0)},
      {"is-zero of a nonzero", bp_is_zero_jet, bpoly({0, 0, 1}), D(1)},
      {"add of a non-bpoly", bpadd_jet, T(D(5), empty()), EXIT},
      {"neg with a length of 2^32", bpneg_jet, T(D(uint64_t{1} << 32), 1), EXIT},
      {"neg with a cell as data", bpneg_jet, T(1, T(1, 1)), EXIT},
      {"mul of an atom sample", bpmul_jet, D(1), EXIT},
  };
  check(cases);
}

// A one-coefficient bpoly evaluates to the Belt itself, but {5 0} gives a felt. The empty bpoly
// gives the zero felt.
TEST_F(BpJetsTest, EvalLiftGivesFeltsOrTheLoneCoefficient) {
  const Noun x = felt(5, 7, 11);
  const vm::testing::JetCase cases[] = {
      {"quadratic", bpeval_lift_jet, T(bpoly({1, 2, 3}), x),
       felt(0xfffffffefffffe89, 0x143, 0x35e)},
      {"lone coefficient is a Belt", bpeval_lift_jet, T(bpoly({5}), x), D(5)},
      {"constant with a top zero", bpeval_lift_jet, T(bpoly({5, 0}), x), felt(5, 0, 0)},
      {"empty bpoly", bpeval_lift_jet, T(empty(), x), felt(0, 0, 0)},
      {"x not a felt", bpeval_lift_jet, T(bpoly({1, 2}), D(5)), EXIT},
  };
  check(cases);
}

// Transforms of length 1 return the input, and the length-2 fft gives {5 + 7, 5 - 7} = {12, P -
// 2}. Shift by s scales coefficient i by s^i: s = 0 keeps only the constant and s = P - 1 negates
// odd coefficients. More coefficients than points, or lengths that are not a power of two, exit.
TEST_F(BpJetsTest, TransformsEvaluateOnSubgroupsAndCosets) {
  const vm::testing::JetCase cases[] = {
      {"ntt of length 1", bp_ntt_jet, T(bpoly({7}), 3), bpoly({7})},
      {"fft of length 1", bp_fft_jet, bpoly({7}), bpoly({7})},
      {"fft of length 2", bp_fft_jet, bpoly({5, 7}), bpoly({12, P - 2})},
      {"fft of length 4", bp_fft_jet, bpoly({1, 2, 3, 4}),
       bpoly({10, 0xfffdfffeffffffff, 0xfffffffeffffffff, 0x1fffffffffffe})},
      {"ntt with the root of 4", bp_ntt_jet, T(bpoly({1, 2, 3, 4}), ROOT_4),
       bpoly({10, 0xfffdfffeffffffff, 0xfffffffeffffffff, 0x1fffffffffffe})},
      {"fft of length 8", bp_fft_jet, bpoly({1, 2, 3, 4, 5, 6, 7, 8}),
       bpoly({0x24, 0xfffc03ff03fffbfd, 0xfffbfffefffffffd, 0x4040003fffbfc, 0xfffffffefffffffd,
              0xfffbfbfefc0003fd, 0x3fffffffffffc, 0x3fbfffc0003fc})},
      {"shift by 1 reduces", bp_shift_jet, T(bpoly({P, 2}), 1), bpoly({0, 2})},
      {"shift by 0 keeps the constant", bp_shift_jet, T(bpoly({4, 5, 6}), 0), bpoly({4, 0, 0})},
      {"shift by -1", bp_shift_jet, T(bpoly({1, 2, 3}), word(P - 1)), bpoly({1, P - 2, 3})},
      {"coseword of order 4", bp_coseword_jet, T(bpoly({3, 5}), 7, 4),
       bpoly({0x26, 0x23000000000003, 0xfffffffeffffffe1, 0xffdcffff00000004})},
      {"coseword at offset 1 is a padded fft", bp_coseword_jet, T(bpoly({1, 2, 3}), 1, 4),
       bpoly({6, 0x1fffffffffffe, 2, 0xfffdfffeffffffff})},
      {"coseword of order 1", bp_coseword_jet, T(bpoly({9}), 3, 1), bpoly({9})},
      {"ntt with a two-word root", bp_ntt_jet, T(bpoly({1, 2}), big({0, 1})), EXIT},
      {"coseword of order 2^32", bp_coseword_jet, T(bpoly({1}), 1, D(uint64_t{1} << 32)), EXIT},
      {"coseword of an indirect order", bp_coseword_jet, T(bpoly({1}), 1, word(TWO_63)), EXIT},
      {"coseword of a cell offset", bp_coseword_jet, T(bpoly({1}), T(1, 1), 4), EXIT},
      {"coseword of more coefficients than points", bp_coseword_jet, T(bpoly({1, 2, 3}), 1, 2),
       EXIT},
      {"ntt of length 6", bp_ntt_jet, T(bpoly({1, 2, 3, 4, 5, 6}), 3), EXIT},
      {"ntt of nothing", bp_ntt_jet, T(empty(), 3), EXIT},
  };
  check(cases);
}

// Zero counts as no power of two, for the empty fft and for order 0.
TEST_F(BpJetsTest, TransformsOfOtherLengthsFail) {
  const testing::EventCase cases[] = {
      {"fft of length 6", bp_fft_jet, bpoly({1, 2, 3, 4, 5, 6}), EXIT, NOT_POWER},
      {"coseword of order 6", bp_coseword_jet, T(bpoly({1}), 1, 6), EXIT, NOT_POWER},
      {"coseword of order 0", bp_coseword_jet, T(empty(), 1, 0), EXIT, NOT_POWER},
      {"fft of nothing", bp_fft_jet, empty(), EXIT, NOT_POWER},
  };
  check_events(cases);
}

// The schoolbook product, coefficient by coefficient, from the field operations.
std::vector<uint64_t> reference_product(const std::vector<uint64_t>& a,
                                        const std::vector<uint64_t>& b) {
  using form::poly::Belt;
  // The length is la + lb - 1, so both factors must be nonempty. Each word goes through Belt
  // first, so raw words at or above P are read the same way as the jet reads them.
  std::vector<uint64_t> out(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) {
      out[i + j] =
          form::poly::badd(Belt(out[i + j]), form::poly::bmul(Belt(a[i]), Belt(b[j]))).value;
    }
  }
  return out;
}

TEST_F(BpJetsTest, LongProductsMatchTheSchoolbookProduct) {
  // Long factors multiply through transforms; raw words at or above p must
  // give the same coefficients there too.
  const std::pair<size_t, size_t> lengths[] = {{63, 200}, {64, 64}, {100, 81}, {1000, 999}};
  for (const auto& [la, lb] : lengths) {
    std::vector<uint64_t> a(la);
    std::vector<uint64_t> b(lb);
    // Every seventh word of a is near 2^64 and every fifth word of b is P + i, so long products
    // also see unreduced inputs.
    for (size_t i = 0; i < la; ++i)
      a[i] = i % 7 == 0 ? ~uint64_t{0} - i : i * 0x9e3779b97f4a7c15ULL;
    for (size_t i = 0; i < lb; ++i) b[i] = i % 5 == 0 ? P + i : i * 0xbf58476d1ce4e5b9ULL + 1;
    EXPECT_TRUE(gives(call(bpmul_jet, T(bpoly(a), bpoly(b))), bpoly(reference_product(a, b))))
        << la << " x " << lb;
  }
}

// (1 + x²) = (x - 1)(1 + x) + 2 gives quotient {P - 1, 1} and remainder {2}. A divisor's top zero
// is ignored, and a dividend of lower degree comes back as the remainder without its top zero.
TEST_F(BpJetsTest, DivisionGivesQuotientAndRemainder) {
  const vm::testing::JetCase cases[] = {
      {"(1 + x^2) / (1 + x)", bpdvr_jet, T(bpoly({1, 0, 1}), bpoly({1, 1})),
       T(bpoly({P - 1, 1}), bpoly({2}))},
      {"divisor with a top zero", bpdvr_jet, T(bpoly({1, 0, 1}), bpoly({1, 1, 0})),
       T(bpoly({P - 1, 1}), bpoly({2}))},
      {"cubic by linear", bpdvr_jet, T(bpoly({5, 0, 0, 7}), bpoly({2, 3})),
       T(bpoly({0xbda12f678e38e390, 0xe38e38e2aaaaaaaa, 0xaaaaaaaa00000003}),
         bpoly({0x84bda12ee38e38e7}))},
      {"lower degree dividend", bpdvr_jet, T(bpoly({4, 5, 0}), bpoly({1, 2, 3})),
       T(bpoly({0}), bpoly({4, 5}))},
      {"empty dividend", bpdvr_jet, T(empty(), bpoly({1, 2})), T(bpoly({0}), bpoly({0}))},
      {"zero dividend", bpdvr_jet, T(bpoly({0, 0}), bpoly({1, 2})), T(bpoly({0}), bpoly({0}))},
      {"constant divisor", bpdvr_jet, T(bpoly({5, 0, 9, 0}), bpoly({2})),
       T(bpoly({0x7fffffff80000003, 0, 0x7fffffff80000005}), bpoly({0}))},
      {"exact division", bpdvr_jet, T(bpoly({2, 3, 1}), bpoly({1, 1})),
       T(bpoly({2, 1}), bpoly({0}))},
  };
  check(cases);
  // An empty divisor and an all-zero divisor both fail with the divide-by-zero message.
  const testing::EventCase failures[] = {
      {"empty divisor", bpdvr_jet, T(bpoly({1}), empty()), EXIT,
       "prover_jets::jets::bp_jets divide by zero"},
      {"zero divisor", bpdvr_jet, T(bpoly({1}), bpoly({0, 0})), EXIT,
       "prover_jets::jets::bp_jets divide by zero"},
      {"non-bpoly", bpdvr_jet, T(bpoly({1}), D(3)), EXIT,
       "prover_jets::jets::bp_jets ba or bb was not a bpoly"},
  };
  check_events(failures);
}

}  // namespace
}  // namespace prover_jets::jets::bp_jets
