#include "prover_jets/jets/fp_jets.h"

#include <gtest/gtest.h>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::fp_jets {
namespace {

using testing::P;
using vm::noun::D;
using vm::testing::EXIT;

constexpr uint64_t TWO_63 = uint64_t{1} << 63;
const std::string NOT_FELT = "prover_jets::jets::fp_jets list element not a felt";

class FpJetsTest : public testing::ProverJetFixture {};

TEST_F(FpJetsTest, RangeListsConsecutiveIntegers) {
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

}  // namespace
}  // namespace prover_jets::jets::fp_jets
