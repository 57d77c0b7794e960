/*
 * Runs tables of cases through the ProverJetFixture's check and check_events for the base-field
 * jets. These are add, subtract, multiply, negate and power, ordered_root, rip_correct, based,
 * based_noun and the levy_based helper. Each case gives a jet, a sample noun and an expected
 * result, or EXIT or FAIL. An EventCase also carries an expected message string. The tables show
 * that inputs may be raw words at or above P while results come back reduced, and that cells or
 * two-word atoms exit.
 */
#include "prover_jets/jets/base_jets.h"

#include <gtest/gtest.h>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::base_jets {
namespace {

using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;
using vm::testing::FAIL;

// 2^63, the one-word value the case names call indirect.
constexpr uint64_t TWO_63 = uint64_t{1} << 63;
const std::string ATOM_EVENT = "prover_jets::jets::base_jets a or b was not an atom";
const std::string NOT_POWER = "prover_jets::form::belt ordered_root: not power of two";
const std::string OUT_OF_BOUNDS = "prover_jets::form::belt ordered_root: out of bounds";

class BaseJetsTest : public testing::ProverJetFixture {};

// Sums and products reduce mod P: (P - 1) + (P - 1) = 2P - 2 gives P - 2, (P - 1)² gives 1, and 0
// - 1 gives P - 1.
TEST_F(BaseJetsTest, ArithmeticJetsTakeRawWordsAndWriteBelts) {
  const testing::EventCase cases[] = {
      {"badd wraps to zero", badd_jet, T(word(P - 1), 1), D(0), ""},
      {"badd of two p - 1 is indirect", badd_jet, T(word(P - 1), word(P - 1)), word(P - 2), ""},
      {"badd takes p unreduced", badd_jet, T(word(P), 5), D(5), ""},
      {"bmul of p is zero", bmul_jet, T(word(P), 7), D(0), ""},
      {"bmul of p - 1 squared", bmul_jet, T(word(P - 1), word(P - 1)), D(1), ""},
      {"bsub below zero", bsub_jet, T(0, 1), word(P - 1), ""},
      {"bneg of zero", bneg_jet, D(0), D(0), ""},
      {"bneg of one", bneg_jet, D(1), word(P - 1), ""},
      {"bpow of zero to zero", bpow_jet, T(0, 0), D(1), ""},
      {"bpow of 2 to 64", bpow_jet, T(2, 64), D(0xffffffff), ""},
      {"bpow with a one-word indirect exponent", bpow_jet, T(2, word(TWO_63)),
       // 2 has order 192, and 2^63 = 128 (mod 192): 2^128 = -2^32.
       word(P - (uint64_t{1} << 32)), ""},
      {"badd with a cell operand", badd_jet, T(T(1, 2), 3), EXIT, ATOM_EVENT},
      {"bmul with a cell second operand", bmul_jet, T(3, T(1, 2)), EXIT, ATOM_EVENT},
      {"bpow with a cell exponent", bpow_jet, T(3, T(1, 2)), EXIT,
       "prover_jets::jets::base_jets x or n was not an atom"},
      {"bneg of a cell", bneg_jet, T(1, 2), EXIT, "prover_jets::jets::base_jets a was not an atom"},
      {"badd with a two-word atom", badd_jet, T(big({0, 1}), 3), EXIT, ""},
      {"bsub with a two-word second atom", bsub_jet, T(3, big({0, 1})), EXIT, ""},
      {"badd of an atom sample", badd_jet, D(7), EXIT, ""},
  };
  check_events(cases);
}

// Order 2^k gives the table entry: order 2 gives P - 1 and order 4 gives 2^48. The bounds check
// comes before the power check, so 2^33 + 1, which is no power of two, reports out of bounds.
TEST_F(BaseJetsTest, OrderedRootGivesTheTableEntryOrFails) {
  const testing::EventCase cases[] = {
      {"order 1", ordered_root_jet, D(1), D(1), ""},
      {"order 2", ordered_root_jet, D(2), word(P - 1), ""},
      {"order 4", ordered_root_jet, D(4), D(uint64_t{1} << 48), ""},
      {"order 2^32", ordered_root_jet, D(uint64_t{1} << 32), D(0x185629dcda58878c), ""},
      {"order 3", ordered_root_jet, D(3), EXIT, NOT_POWER},
      {"order 2^33", ordered_root_jet, D(uint64_t{1} << 33), EXIT, OUT_OF_BOUNDS},
      {"order 2^33 + 1", ordered_root_jet, D((uint64_t{1} << 33) + 1), EXIT, OUT_OF_BOUNDS},
      {"order a cell", ordered_root_jet, T(1, 2), EXIT,
       "prover_jets::jets::base_jets n was not an atom"},
      {"order a two-word atom", ordered_root_jet, big({0, 1}), EXIT, ""},
  };
  check_events(cases);
}

// Chunks come lowest first in a null-ended list, and zero still yields one zero chunk. Bloq 3
// splits 0x1234 into bytes 0x34, 0x12. A bloq of 47 gives FAIL, while indirect or cell operands
// give EXIT.
TEST_F(BaseJetsTest, RipCorrectGivesOneChunkForZero) {
  const vm::testing::JetCase cases[] = {
      {"zero with a bloq", rip_correct_jet, T(3, 0), T(0, 0)},
      {"zero with a bite", rip_correct_jet, T(T(3, 2), 0), T(0, 0)},
      {"bytes of a word", rip_correct_jet, T(3, 0x1234), T(0x34, 0x12, 0)},
      {"pairs of bytes", rip_correct_jet, T(T(3, 2), 0x123456), T(0x3456, 0x12, 0)},
      {"chunks of a two-word atom", rip_correct_jet, T(6, big({5, 7})), T(5, 7, 0)},
      {"bloq past 46", rip_correct_jet, T(47, 5), FAIL},
      {"bite bloq past 46", rip_correct_jet, T(T(47, 1), 5), FAIL},
      {"indirect step", rip_correct_jet, T(T(1, word(TWO_63)), 5), EXIT},
      {"cell bloq", rip_correct_jet, T(T(T(1, 1), 1), 5), EXIT},
      {"indirect bloq", rip_correct_jet, T(word(TWO_63), 5), EXIT},
      {"cell atom", rip_correct_jet, T(3, T(1, 2)), EXIT},
      {"atom sample", rip_correct_jet, D(3), EXIT},
  };
  check(cases);
}

// based gives 0 for an atom below P and 1 for P, a two-word atom or a cell. based_noun gives 0
// only when every atom in the tree is below P.
TEST_F(BaseJetsTest, BasedTestsForCanonicalBelts) {
  const Noun deep_wide = T(T(T(1, big({0, 1})), 2), 3);
  const vm::testing::JetCase cases[] = {
      {"small atom", based_jet, D(5), D(0)},
      {"p - 1", based_jet, word(P - 1), D(0)},
      {"p", based_jet, word(P), D(1)},
      {"2^64", based_jet, big({0, 1}), D(1)},
      {"a cell", based_jet, T(1, 2), D(1)},
      {"tree of small atoms", based_noun_jet, T(1, 2, 3), D(0)},
      {"tree holding p", based_noun_jet, T(1, word(P), 3), D(1)},
      {"two-word atom deep in a head", based_noun_jet, deep_wide, D(1)},
      {"bare atom p - 1", based_noun_jet, word(P - 1), D(0)},
  };
  check(cases);
}

// A million-deep chain of heads, all atoms below P, must give 0.
TEST_F(BaseJetsTest, BasedNounWalksDeepHeadsWithoutRecursion) {
  Noun tree = D(1);
  for (int i = 0; i < 1'000'000; ++i) tree = T(tree, 2);
  EXPECT_TRUE(gives(call(based_noun_jet, tree), D(0)));
}

TEST_F(BaseJetsTest, LevyBasedChecksEveryItem) {
  // A null-ended list passes when every item is an atom below P, the empty list included. A list
  // that does not end in 0 throws vm::Panic.
  EXPECT_TRUE(levy_based(D(0)));
  EXPECT_TRUE(levy_based(T(1, word(P - 1), 0)));
  EXPECT_FALSE(levy_based(T(1, word(P), 0)));
  EXPECT_FALSE(levy_based(T(T(1, 2), 0)));
  EXPECT_THROW(levy_based(T(1, 2)), vm::Panic);
}

}  // namespace
}  // namespace prover_jets::jets::base_jets
