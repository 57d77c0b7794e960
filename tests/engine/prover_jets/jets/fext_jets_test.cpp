/*
 * Tests the jets for Felts (three coefficients modulo P) with known answers and with the events
 * raised on malformed input. It also tests zip_roll_jet, which folds a gate over two lists pair by
 * pair. The expected products follow the reduction x³ = x − 1, so x·x² gives −1 + x and x²·x²
 * gives x² − x.
 */
#include "prover_jets/jets/fext_jets.h"

#include <gtest/gtest.h>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::fext_jets {
namespace {

using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;
using vm::testing::FAIL;

// Exiting cases compare their recorded events against these texts.
const std::string PAIR_EVENT = "prover_jets::jets::fext_jets a or b not a felt";
const std::string POW_EVENT = "prover_jets::jets::fext_jets x not a felt or n not an atom";
const std::string UNEQUAL = "prover_jets::jets::fext_jets list_a and list_b sizes unequal";

class FextJetsTest : public testing::ProverJetFixture {
 protected:
  // A gate whose arm gives its whole sample, so the product records every call.
  Noun recording_gate(uint64_t start) { return T(T(0, 6), T(0, start), 0); }
  // Both gates have the shape [[0 6] [[0 start] 0]]. The recording arm [0 6] returns the whole
  // sample [pair accumulator], so each call nests the previous product. The arm [0 99] asks for an
  // axis the gate does not have.
  Noun crashing_gate() { return T(T(0, 99), T(0, 0), 0); }
};

TEST_F(FextJetsTest, FeltJetsGiveKnownAnswers) {
  const Noun a = felt(5, 7, 11);
  const Noun b = felt(13, 17, 19);
  // finv of x is 1 − x², because x(1 − x²) = x − x³ = 1. Also (1 + 2x + 3x²)² = 1 + 4x + 10x² +
  // 12x³ + 9x⁴, which reduces to −11 + 7x + 19x². finv and fdiv of zero give zero, and zero to the
  // power zero gives one.
  const testing::EventCase cases[] = {
      {"fadd wraps to zero", fadd_jet, T(felt(P - 1, 0, 0), felt(1, 0, 0)), felt(0, 0, 0), ""},
      {"fsub below zero", fsub_jet, T(felt(0, 0, 0), felt(1, 0, 0)), felt(P - 1, 0, 0), ""},
      {"fneg", fneg_jet, felt(0, 5, 0), felt(0, P - 5, 0), ""},
      {"fmul x by x^2", fmul_jet, T(felt(0, 1, 0), felt(0, 0, 1)), felt(P - 1, 1, 0), ""},
      {"fmul x^2 by x^2", fmul_jet, T(felt(0, 0, 1), felt(0, 0, 1)), felt(0, P - 1, 1), ""},
      {"fmul of two general felts", fmul_jet, T(a, b), felt(0xfffffffeffffff02, 0x11f, 0x236), ""},
      {"finv of x", finv_jet, felt(0, 1, 0), felt(1, 0, P - 1), ""},
      {"finv of 2", finv_jet, felt(2, 0, 0), felt((P + 1) / 2, 0, 0), ""},
      {"finv of zero", finv_jet, felt(0, 0, 0), felt(0, 0, 0), ""},
      {"finv of a general felt", finv_jet, b,
       felt(0xec801f6d09867f9a, 0x81c61a433efe9a5b, 0xf6a2af61c0e0e23e), ""},
      {"fdiv by one", fdiv_jet, T(a, felt(1, 0, 0)), a, ""},
      {"fdiv by zero", fdiv_jet, T(a, felt(0, 0, 0)), felt(0, 0, 0), ""},
      {"fdiv of two general felts", fdiv_jet, T(a, b),
       felt(0x4c8ab0893489ac6f, 0xb957c2b22f1399e4, 0x201707bf2fcbd7de), ""},
      {"fpow of zero to zero", fpow_jet, T(felt(0, 0, 0), 0), felt(1, 0, 0), ""},
      {"fpow squares", fpow_jet, T(felt(1, 2, 3), 2), felt(P - 11, 7, 19), ""},
      {"fpow to 10", fpow_jet, T(a, 10), felt(0xfffffefe12336c8b, 0x6634cb1415, 0x12da5680e8a), ""},
      {"fpow with a two-word exponent", fpow_jet, T(a, big({0, 1})), EXIT, ""},
      {"fpow with a cell exponent", fpow_jet, T(a, T(1, 2)), EXIT, POW_EVENT},
      {"fpow of a non-felt", fpow_jet, T(D(5), 2), EXIT, POW_EVENT},
      {"fadd of a direct atom", fadd_jet, T(D(5), b), EXIT, PAIR_EVENT},
      {"fadd of a three-word atom", fadd_jet, T(a, big({1, 2, 1})), EXIT, PAIR_EVENT},
      {"fmul of a cell", fmul_jet, T(T(1, 2), b), EXIT, PAIR_EVENT},
      {"fneg of a non-felt", fneg_jet, D(5), EXIT, "prover_jets::jets::fext_jets a not a felt"},
      {"finv of a non-felt", finv_jet, D(5), EXIT, "prover_jets::jets::fext_jets a is not a felt"},
      {"fdiv of a non-felt", fdiv_jet, T(a, D(1)), EXIT,
       "prover_jets::jets::fext_jets a or b not felts"},
      {"fadd of an atom sample", fadd_jet, D(0), EXIT, ""},
  };
  check_events(cases);
}

TEST_F(FextJetsTest, ZipRollCallsTheGateOnEachPairInOrder) {
  // The gate is called on [1 4], [2 5] and [3 6] with accumulator 100, and each product becomes
  // the next accumulator, so the last pair ends up outermost.
  const Noun expected = T(T(3, 6), T(2, 5), T(1, 4), 100);
  EXPECT_TRUE(
      gives(call(zip_roll_jet, T(T(1, 2, 3, 0), T(4, 5, 6, 0), recording_gate(100))), expected));
  // Two empty lists make no call and return the accumulator as it is.
  EXPECT_TRUE(gives(call(zip_roll_jet, T(0, 0, recording_gate(100))), D(100)));
}

TEST_F(FextJetsTest, ZipRollFailsOnListsOfUnequalLength) {
  // Only a longer first list records the unequal-sizes event; a longer second list or an improper
  // list is expected to FAIL with no event.
  const testing::EventCase cases[] = {
      {"first list longer", zip_roll_jet, T(T(1, 0), 0, recording_gate(0)), EXIT, UNEQUAL},
      {"second list longer", zip_roll_jet, T(0, T(1, 0), recording_gate(0)), FAIL, ""},
      {"longer after one call", zip_roll_jet, T(T(1, 2, 0), T(3, 0), recording_gate(0)), EXIT,
       UNEQUAL},
      {"first list improper", zip_roll_jet, T(T(1, 2), T(3, 0), recording_gate(0)), FAIL, ""},
      {"second list improper", zip_roll_jet, T(T(1, 0), T(3, 4), recording_gate(0)), FAIL, ""},
      {"gate without an accumulator", zip_roll_jet, T(0, 0, T(0, 1)), EXIT, ""},
      {"sample an atom", zip_roll_jet, D(0), EXIT, ""},
  };
  check_events(cases);
}

TEST_F(FextJetsTest, ZipRollReturnsTheGateFailure) {
  // The gate's crash on the first pair comes back as the jet's error, with the Exit mote.
  const auto result = call(zip_roll_jet, T(T(1, 0), T(2, 0), crashing_gate()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().error().mote(), vm::interpreter::Mote::Exit);
}

}  // namespace
}  // namespace prover_jets::jets::fext_jets
