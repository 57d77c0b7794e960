// The base-field, extension-field, bpoly, fpoly and mary rows of the prover
// table answer at Nock 9 in place of their arms.

#include <gtest/gtest.h>

#include <string_view>

#include "engine/prover_jets/jets/prover_core_fixture.h"
#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets {
namespace {

using testing::P;
using vm::noun::D;
using vm::noun::Noun;

// Each test registers the prover cores first and then asks the table for arms by name through
// call_prover_arm, so a case passes only if the registered row gives the expected product.
class FieldRowsTest : public testing::ProverCoreFixture {
 protected:
  // One call: the core the arm is looked up in, the arm's name, the sample handed to it, and the
  // product it must give.
  struct Case {
    Noun parent;
    std::string_view arm;
    Noun sample;
    Noun product;
  };

  // A failed call stops the whole list at that case, because ASSERT_TRUE returns from this method;
  // a wrong product is only recorded, and the loop goes on.
  void expect_answers(std::span<const Case> cases) {
    for (const Case& c : cases) {
      const auto product = call_prover_arm(c.parent, c.arm, c.sample);
      ASSERT_TRUE(product) << c.arm << ": " << debug_string(product.error());
      EXPECT_TRUE(equal(*product, c.product)) << c.arm;
    }
  }

  // A Felt is its three coefficient words with a word 1 above them, so felt(1, 2, 3) is the atom
  // big({1, 2, 3, 1}).
  Noun felt(uint64_t c0, uint64_t c1, uint64_t c2) { return big({c0, c1, c2, 1}); }
  // Callers give the data words including their own top word, so bpoly(2, {3, 0, 1}) is the
  // length-2 polynomial 3 + 0x.
  Noun bpoly(uint64_t len, std::initializer_list<uint64_t> words) { return T(len, big(words)); }
};

TEST_F(FieldRowsTest, BaseFieldArmsAnswerThroughTheTable) {
  register_prover_cores();
  // P - 1 plus 1 wraps to 0, and (P - 1) squared is (-1)^2 = 1; the ordered root of 4 is 2^48, the
  // same ROOT_4 the fpntt cases use.
  const Case cases[] = {
      {zeke, "badd", T(big({P - 1}), 1), D(0)},
      {zeke, "bmul", T(big({P - 1}), big({P - 1})), D(1)},
      {zeke, "ordered-root", D(4), D(uint64_t{1} << 48)},
      {zeke, "rip-correct", T(3, 0), T(0, 0)},
      {zeke, "based-noun", T(1, big({P}), 3), D(1)},
  };
  expect_answers(cases);
}

TEST_F(FieldRowsTest, ExtensionFieldArmsAnswerThroughTheTable) {
  register_prover_cores();
  // The battery [0 6] hands back the gate's whole sample, so each call returns its [pair state]
  // unchanged and the states nest: [[1 3] 100] after the first pair, then [[2 4] [1 3] 100].
  const Noun recording_gate = T(T(0, 6), T(0, 100), 0);
  // x times x^2 gives P - 1 + x, so in this field x^3 reduces to x - 1; the inverse of 2 is (P +
  // 1) / 2, since 2 × (P + 1) / 2 = P + 1 = 1.
  const Case cases[] = {
      {ext_field, "fmul", T(felt(0, 1, 0), felt(0, 0, 1)), felt(P - 1, 1, 0)},
      {ext_field, "finv", felt(2, 0, 0), felt((P + 1) / 2, 0, 0)},
      {zeke, "zip-roll", T(T(1, 2, 0), T(3, 4, 0), recording_gate), T(T(2, 4), T(1, 3), 100)},
  };
  expect_answers(cases);
}

TEST_F(FieldRowsTest, BpolyArmsAnswerThroughTheTable) {
  register_prover_cores();
  // (x^2 + 1) divided by (x + 1) gives quotient x - 1 and remainder 2, since (x - 1)(x + 1) + 2 =
  // x^2 + 1; the two-point transform of 5 + 7x gives 12 and 5 - 7 = P - 2; a constant 5 evaluates
  // to 5 at any point.
  const Case cases[] = {
      {zeke, "bpmul", T(bpoly(2, {3, 0, 1}), bpoly(1, {5, 1})), bpoly(2, {15, 0, 1})},
      {zeke, "bpdvr", T(bpoly(3, {1, 0, 1, 1}), bpoly(2, {1, 1, 1})),
       T(bpoly(2, {P - 1, 1, 1}), bpoly(1, {2, 1}))},
      {ext_field, "bp-fft", bpoly(2, {5, 7, 1}), bpoly(2, {12, P - 2, 1})},
      {ext_field, "bpeval-lift", T(bpoly(1, {5, 1}), felt(1, 2, 3)), D(5)},
  };
  expect_answers(cases);
}

TEST_F(FieldRowsTest, FpolyArmsAnswerThroughTheTable) {
  register_prover_cores();
  // fp-ntt of two Felts gives their sum (6, 8, 10) and difference (4, 4, 4); fpeval of 1 + x·t at
  // t = x gives 1 + x^2, the Felt (1, 0, 1); coseword of one constant Felt over order 2 repeats it
  // twice.
  const Case cases[] = {
      {zeke, "range", T(2, 5), T(2, 3, 4, 0)},
      {ext_field, "lift-to-fpoly", T(7, 0), T(1, big({7, 0, 0, 1}))},
      {ext_field, "init-fpoly", T(felt(1, 2, 3), 0), T(1, big({1, 2, 3, 1}))},
      {ext_field, "frep", T(1, 2, 3, 0), felt(1, 2, 3)},
      {ext_field, "fp-ntt", T(T(2, big({5, 6, 7, 1, 2, 3, 1})), felt(3, 1, 4)),
       T(2, big({6, 8, 10, 4, 4, 4, 1}))},
      {ext_field, "fpeval", T(T(2, big({1, 0, 0, 0, 1, 0, 1})), felt(0, 1, 0)), felt(1, 0, 1)},
      {ext_field, "coseword", T(T(1, big({5, 6, 7, 1})), felt(2, 0, 0), 2),
       T(2, big({5, 6, 7, 5, 6, 7, 1}))},
  };
  expect_answers(cases);
}

TEST_F(FieldRowsTest, MaryArmsAnswerThroughTheTable) {
  register_prover_cores();
  // Two rows of step 3, the Felts (1, 2, 3) and (4, 5, 6), under the data's top word 1.
  const Noun ma = T(3, 2, big({1, 2, 3, 4, 5, 6, 1}));
  // The batteries [1 8] and [1 9] are constant formulas, and zeke sits at axis 7 of each door, the
  // axis handed to fast below.
  const Noun ave = T(T(1, 8), ma, zeke);
  const Noun mary_utils = T(T(1, 9), 3, zeke);
  ASSERT_TRUE(fast(name("ave"), T(0, 7), ave));
  ASSERT_TRUE(fast(name("mary-utils"), T(0, 7), mary_utils));
  // swag [1 1] takes one row from row 1 as a new mary of step 3; change-step to 1 rereads the same
  // six words as six one-word rows; transpose-bpolys turns the 2 × 3 words into 3 × 2.
  const Case cases[] = {
      {ave, "snag", D(1), felt(4, 5, 6)},
      {ave, "swag", T(1, 1), T(3, 1, felt(4, 5, 6))},
      {ave, "change-step", D(1), T(1, 6, big({1, 2, 3, 4, 5, 6, 1}))},
      {mary_utils, "lift-elt", D(5), felt(5, 0, 0)},
      {zeke, "mary-to-list", ma, T(felt(1, 2, 3), felt(4, 5, 6), 0)},
      {zeke, "transpose-bpolys", ma, T(2, 3, big({1, 4, 2, 5, 3, 6, 1}))},
  };
  expect_answers(cases);
}

}  // namespace
}  // namespace prover_jets::jets
