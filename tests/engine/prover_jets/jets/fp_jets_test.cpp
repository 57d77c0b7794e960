/*
 * Checks the fp jets that list ranges of integers, build fpolys from lists, and evaluate an fpoly
 * over a coset and at a single Felt. Plain cases go through check with a sample and an expected
 * noun or EXIT. Event cases go through check_events and also name the debug message the jet is
 * expected to produce.
 */
#include "prover_jets/jets/fp_jets.h"

#include <gtest/gtest.h>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::fp_jets {
namespace {

using testing::P;
using vm::noun::D;
using vm::testing::EXIT;

// word(TWO_63) is the one-word atom the "indirect" cases feed in where a direct atom is wanted.
constexpr uint64_t TWO_63 = uint64_t{1} << 63;
// Debug messages the jets produce for malformed samples, in the form the event cases expect them.
const std::string NOT_FELT = "prover_jets::jets::fp_jets list element not a felt";
const std::string NOT_COSET_SAMPLE =
    "prover_jets::jets::fp_jets p not an fpoly, offset not a felt, or order not an atom";
const std::string NOT_POWER = "prover_jets::form::belt ordered_root: not power of two";
const std::string NOT_EVAL_SAMPLE = "prover_jets::jets::fp_jets fp or fq not an fpoly";

class FpJetsTest : public testing::ProverJetFixture {};

TEST_F(FpJetsTest, RangeListsConsecutiveIntegers) {
  // A bare atom n lists 0 up to n - 1, and a cell [a b] lists a up to b - 1, so [2 5] gives [2 3 4
  // ~]; equal or reversed bounds give the empty list 0 rather than exiting.
  const vm::testing::JetCase cases[] = {
      {"empty from zero", range_jet, D(0), D(0)},
      {"empty between equals", range_jet, T(5, 5), D(0)},
      {"from zero", range_jet, D(3), T(0, 1, 2, 0)},
      {"between bounds", range_jet, T(2, 5), T(2, 3, 4, 0)},
      {"reversed bounds", range_jet, T(5, 2), D(0)},
      {"indirect end", range_jet, word(TWO_63), EXIT},
      {"cell start", range_jet, T(T(1, 2), 5), EXIT},
  };
  check(cases);
}

TEST_F(FpJetsTest, ListsBecomeFpolysInListOrder) {
  // Each Belt b becomes the Felt (b, 0, 0) with no reduction, so P stays P; init stops at the
  // list's end whatever atom ends it, so [felt 7] gives one Felt. A two-word element fails both,
  // but only init expects NOT_FELT.
  const testing::EventCase cases[] = {
      {"init of ~", init_fpoly_jet, D(0), fpoly({}), ""},
      {"lift of ~", lift_to_fpoly_jet, D(0), fpoly({}), ""},
      {"lift of two Belts", lift_to_fpoly_jet, T(7, 9, 0), fpoly({7, 0, 0, 9, 0, 0}), ""},
      {"lift keeps raw words", lift_to_fpoly_jet, T(word(P), 0), fpoly({P, 0, 0}), ""},
      {"init of two Felts", init_fpoly_jet, T(felt(1, 2, 3), felt(P - 1, 0, 5), 0),
       fpoly({1, 2, 3, P - 1, 0, 5}), ""},
      {"init ignores the list's end", init_fpoly_jet, T(felt(1, 2, 3), 7), fpoly({1, 2, 3}), ""},
      {"init with a two-word atom", init_fpoly_jet, T(felt(1, 2, 3), big({0, 1}), 0), EXIT,
       NOT_FELT},
      {"init with a cell", init_fpoly_jet, T(T(1, 2), 0), EXIT, NOT_FELT},
      {"lift with a two-word atom", lift_to_fpoly_jet, T(big({0, 1}), 0), EXIT, ""},
  };
  check_events(cases);
}

TEST_F(FpJetsTest, CosewordEvaluatesOnTheCoset) {
  // The order must be a power of two: 6 and 0 fail through ordered_root, while 2^32 and a 2^63
  // order exit with no expected message. Order 1 reduces coefficients (P + 3 to 3) and pads an
  // empty fpoly to one zero Felt. Three coefficients cannot go on two points.
  const testing::EventCase cases[] = {
      {"order 4", fp_coseword_jet,
       T(fpoly({0xe12b2b8f30b17d0b, 0x998092253deffa38, 0xc7321cc007b37e14, 0x5387f61376c468ae,
                0x97491e2370c6a5b8, 0x320094ead7a94ded, 0x3bd0334684e55160, 0x4b4d8474a3ea284d,
                0x12d0ea67ff12229}),
         felt(0x15c1d2dfa9964aef, 0xa7a1149075139237, 0x6822a6b24735af1c), 4),
       fpoly({0x27fda23915e14864, 0xf5a122fa510d9df2, 0x186e9dd397efe5d5, 0xcc957db735906c0,
              0xcdd0bb984957cf65, 0x851ae4a363724c3, 0xad91271b4b15590d, 0x985f8737783f7615,
              0xa72049f6c6938648, 0xa2548d0eee764bf9, 0xa30e2cae51b0574, 0x54e7dced8a13676e}),
       ""},
      {"order 1 reduces", fp_coseword_jet, T(fpoly({P + 3, 1, 2}), felt(5, 0, 0), 1),
       fpoly({3, 1, 2}), ""},
      {"order 1 of nothing", fp_coseword_jet, T(fpoly({}), felt(5, 0, 0), 1), fpoly({0, 0, 0}), ""},
      {"order 6", fp_coseword_jet, T(fpoly({1, 0, 0}), felt(1, 0, 0), 6), EXIT, NOT_POWER},
      {"order 0", fp_coseword_jet, T(fpoly({}), felt(1, 0, 0), 0), EXIT, NOT_POWER},
      {"order 2^32", fp_coseword_jet, T(fpoly({1, 0, 0}), felt(1, 0, 0), D(uint64_t{1} << 32)),
       EXIT, ""},
      {"indirect order", fp_coseword_jet, T(fpoly({1, 0, 0}), felt(1, 0, 0), word(TWO_63)), EXIT,
       ""},
      {"more coefficients than points", fp_coseword_jet,
       T(fpoly({1, 0, 0, 2, 0, 0, 3, 0, 0}), felt(1, 0, 0), 2), EXIT, ""},
      {"a Belt offset", fp_coseword_jet, T(fpoly({1, 0, 0}), 1, 4), EXIT, NOT_COSET_SAMPLE},
      {"a cell order", fp_coseword_jet, T(fpoly({1, 0, 0}), felt(1, 0, 0), T(1, 1)), EXIT,
       NOT_COSET_SAMPLE},
      {"a cell for p", fp_coseword_jet, T(T(T(1, 1), 1), felt(1, 0, 0), 4), EXIT, NOT_COSET_SAMPLE},
      {"no order", fp_coseword_jet, T(fpoly({1, 0, 0}), 1), EXIT, ""},
  };
  check_events(cases);
}

TEST_F(FpJetsTest, FpevalGivesTheValueAtAFelt) {
  // A one-coefficient fpoly gives its coefficient at any point, and the empty fpoly gives the zero
  // Felt; the point must be a Felt, so the Belt 2 exits with NOT_EVAL_SAMPLE.
  const testing::EventCase cases[] = {
      {"three coefficients", fpeval_jet,
       T(fpoly({0x8d1fe1daff666589, 0xee82ec3ffee5a5b2, 0x154cd2aad7185dda, 0x4105cca7b53302fc,
                0xc20ba2c250b601fc, 0x834c687a3acb6266, 0x79dd25a49fe85b0, 0x902a174f11fa2ac0,
                0x1ba1192ec42b7170}),
         felt(0x1b98fbe466809a11, 0x4a789cb3d8b9b45c, 0x111b8aaa62f28d1a)),
       felt(0x92f97d5fbc098b97, 0xb9f7b873bad67a37, 0xdfba047916cbf29b), ""},
      {"one coefficient", fpeval_jet, T(fpoly({3, 4, 5}), felt(9, 8, 7)), felt(3, 4, 5), ""},
      {"no coefficients", fpeval_jet, T(fpoly({}), felt(9, 8, 7)), felt(0, 0, 0), ""},
      {"a Belt point", fpeval_jet, T(fpoly({3, 4, 5}), 2), EXIT, NOT_EVAL_SAMPLE},
      {"a bpoly-shaped cell", fpeval_jet, T(T(1, 2), felt(9, 8, 7)), EXIT, NOT_EVAL_SAMPLE},
      {"not a pair", fpeval_jet, D(3), EXIT, ""},
  };
  check_events(cases);
}

}  // namespace
}  // namespace prover_jets::jets::fp_jets
