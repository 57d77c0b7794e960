/*
 * Checks the mary jets, which cut, join, transpose and reread rows held in a mary [step [len
 * dat]], together with the row routines and bex. Door arms get a subject from door_subject, with
 * the door at axis 30 and the arm's sample at axis 6. check_door compares both the product and the
 * debug events that one call adds to the sink. Gate-shaped jets go through the fixture's check,
 * and the routines are called directly on the fixture's stack.
 */
#include "prover_jets/jets/mary_jets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::mary_jets {
namespace {

using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;
using vm::testing::FAIL;

// word(TWO_63) gives this as a one-word atom, used for rows and widths too large for a direct
// atom.
constexpr uint64_t TWO_63 = uint64_t{1} << 63;
// Prefix of each event the mary jets emit; check_door prepends it to a case's expected message.
const std::string TARGET = "prover_jets::jets::mary_jets ";

// A call of an arm of a door: the door's sample (axis 30) and the gate's own
// (axis 6), the answer, and the debug event it must emit first ("" for none).
struct DoorCase {
  const char* name;
  vm::jets::Jet jet;
  Noun door;
  Noun sample;
  // A product, or EXIT where the call must fail.
  vm::jets::JetResult expected;
  std::string event;
};

class MaryJetsTest : public testing::ProverJetFixture {
 protected:
  // [step [len dat]], dat the words with the top word 1 above them.
  Noun mary(uint64_t step, uint64_t len, std::vector<uint64_t> words) {
    // The top word 1 above the data keeps high zero words in the atom, so mary(2, 1, {1, 0}) still
    // holds both words of its row.
    words.push_back(1);
    // new_zeroed gives the atom and its word buffer; the words are copied in before
    // normalize_as_atom turns it into the finished atom.
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, words.size());
    std::copy(words.begin(), words.end(), data);
    return T(step, len, atom.normalize_as_atom());
  }

  // Builds [0 [sample [0 [door 0]]]], in which axis 6 is the sample and axis 30 the door; the 0s
  // fill the other slots.
  Noun door_subject(Noun door, Noun sample) { return T(0, sample, T(0, door, 0)); }

  void check_door(std::span<const DoorCase> cases) {
    for (const DoorCase& c : cases) {
      // The sink keeps every event since the fixture began, so only those after this count belong
      // to this call.
      const size_t before = sink.events().size();
      EXPECT_TRUE(gives(c.jet(context, door_subject(c.door, c.sample)), c.expected)) << c.name;
      const std::vector<std::string> all = sink.events();
      const std::vector<std::string> emitted(all.begin() + static_cast<std::ptrdiff_t>(before),
                                             all.end());
      // An empty event means the call must emit nothing; otherwise exactly one event is expected,
      // the prefix plus the message.
      const std::vector<std::string> wanted =
          c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{TARGET + c.event};
      EXPECT_EQ(emitted, wanted) << c.name;
    }
  }
};

TEST_F(MaryJetsTest, SwagAndWeldMoveWholeRows) {
  const Noun three_rows = mary(2, 3, {1, 2, 3, 4, 5, 6});
  // swag takes [start count]: [1 2] gives rows 1 and 2 (words 3 to 6), and [1 0] gives the empty
  // mary [2 0 1], whose data is the bare top word; [2 2] runs past the three rows. weld appends
  // rows of one step, and a step of 2^32 + 2 is turned away as not an fpoly.
  const DoorCase cases[] = {
      {"swag of the middle rows", mary_swag_jet, three_rows, T(1, 2), mary(2, 2, {3, 4, 5, 6}), ""},
      {"swag of no rows", mary_swag_jet, three_rows, T(1, 0), T(2, 0, 1), ""},
      {"swag past the last row", mary_swag_jet, three_rows, T(2, 2), EXIT, ""},
      {"swag of an atom range", mary_swag_jet, three_rows, D(1), EXIT, ""},
      {"swag from a two-word index", mary_swag_jet, three_rows, T(big({0, 1}), 0), EXIT, ""},
      {"swag of a non-mary", mary_swag_jet, D(7), T(0, 0), EXIT, "cannot convert mary arg to mary"},
      {"weld", mary_weld_jet, mary(2, 1, {1, 2}), mary(2, 2, {3, 4, 5, 0}),
       mary(2, 3, {1, 2, 3, 4, 5, 0}), ""},
      {"weld with an empty mary", mary_weld_jet, mary(2, 1, {1, 2}), T(2, 0, 1), mary(2, 1, {1, 2}),
       ""},
      {"weld of different steps", mary_weld_jet, mary(2, 1, {1, 2}), mary(1, 1, {3}), EXIT,
       "can only weld marys of same step"},
      {"weld of steps equal in their low 32 bits", mary_weld_jet, mary(2, 1, {1, 2}),
       T(D((uint64_t{1} << 32) + 2), 0, 1), EXIT, "mary1 or mary2 is not an fpoly"},
      {"weld of a short data atom", mary_weld_jet, mary(2, 1, {1, 2}), T(2, 2, 5), EXIT,
       "mary1 or mary2 is not an fpoly"},
      {"weld of an atom", mary_weld_jet, D(2), mary(2, 1, {1, 2}), EXIT, ""},
  };
  check_door(cases);
}

TEST_F(MaryJetsTest, TransposeMovesElementsOfTheWidth) {
  const Noun two_by_six = mary(6, 2, {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25});
  // The new step is width × len and the new len is step / width, rounded down. Width 3 over two
  // rows of 6 gives step 6 and len 2. Width 1 over two rows of 3 gives step 2 and len 3. Width 4
  // over step 2 gives step 8 with no rows. A row width of 2^63, an overflowing one, or width 0
  // exits with no event.
  const DoorCase cases[] = {
      {"Felts", mary_transpose_jet, two_by_six, D(3),
       mary(6, 2, {10, 11, 12, 20, 21, 22, 13, 14, 15, 23, 24, 25}), ""},
      {"words", mary_transpose_jet, mary(3, 2, {1, 2, 3, 4, 5, 6}), D(1),
       mary(2, 3, {1, 4, 2, 5, 3, 6}), ""},
      {"a width above the step", mary_transpose_jet, mary(2, 2, {1, 2, 3, 4}), D(4), T(8, 0, 1),
       ""},
      // Step 5 holds two whole 2-word elements; the fifth word of each row
      // shifts the elements of the rows after it.
      {"a width that does not divide the step", mary_transpose_jet,
       mary(5, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), D(2), mary(4, 2, {0, 1, 4, 5, 2, 3, 6, 7}), ""},
      {"a one-word width whose row width reaches 2^32", mary_transpose_jet, mary(1, 1, {9}),
       big({TWO_63}), EXIT, ""},
      {"a width whose row width overflows", mary_transpose_jet, mary(1, 2, {9, 8}),
       word(~uint64_t{0}), EXIT, ""},
      {"a cell width", mary_transpose_jet, two_by_six, T(3, 0), EXIT, ""},
      {"a two-word width", mary_transpose_jet, two_by_six, big({3, 1}), EXIT,
       "fp is not an fpoly or n is not an atom"},
      {"a non-mary", mary_transpose_jet, D(0), D(3), EXIT,
       "fp is not an fpoly or n is not an atom"},
      {"a zero width", mary_transpose_jet, two_by_six, D(0), EXIT, ""},
  };
  check_door(cases);
}

TEST_F(MaryJetsTest, TransposeBpolysTransposesWords) {
  // Acts as a transpose of width 1: step 3 len 2 becomes step 2 len 3, and an empty mary of step 4
  // becomes [0 4 1], step 0 with four rows.
  const vm::testing::JetCase cases[] = {
      {"three by two", transpose_bpolys_jet, mary(3, 2, {1, 2, 3, 4, 5, 6}),
       mary(2, 3, {1, 4, 2, 5, 3, 6})},
      {"empty", transpose_bpolys_jet, T(4, 0, 1), T(0, 4, 1)},
      {"a non-mary", transpose_bpolys_jet, T(1, 1), EXIT},
  };
  check(cases);
}

TEST_F(MaryJetsTest, SnagCutsOneRowAtom) {
  const Noun words = mary(1, 3, {7, TWO_63 + 5, 0});
  const Noun felts = mary(3, 2, {1, 2, 3, 4, 0, 0});
  // A one-word row comes back as the bare word, and a wider row gets a top word 1, so (4, 0, 0)
  // stays three words instead of shrinking to 4; a len of 2^32 exits. snag_as_bpoly puts the row
  // under its step, as [step row].
  const DoorCase cases[] = {
      {"a word row is the bare word", snag_one_jet, words, D(0), D(7), ""},
      {"a big word row is one indirect word", snag_one_jet, words, D(1), word(TWO_63 + 5), ""},
      {"a zero word row", snag_one_jet, words, D(2), D(0), ""},
      {"a Felt row", snag_one_jet, felts, D(0), felt(1, 2, 3), ""},
      {"a row with zero high words keeps its top", snag_one_jet, felts, D(1), felt(4, 0, 0), ""},
      {"a row past the last", snag_one_jet, felts, D(2), EXIT, ""},
      {"a two-word index", snag_one_jet, felts, big({0, 1}), EXIT, ""},
      {"a cell index", snag_one_jet, felts, T(0, 0), EXIT, ""},
      {"a length of 2^32", snag_one_jet, T(1, D(uint64_t{1} << 32), 1), D(0), EXIT, ""},
      {"a cell data", snag_one_jet, T(1, 1, T(1, 1)), D(0), EXIT, ""},
      {"bpoly of a word row", snag_as_bpoly_jet, words, D(1), T(1, big({TWO_63 + 5, 1})), ""},
      {"bpoly of a Felt row", snag_as_bpoly_jet, felts, D(1), T(3, felt(4, 0, 0)), ""},
      {"bpoly past the last row", snag_as_bpoly_jet, words, D(3), EXIT, ""},
  };
  check_door(cases);
}

TEST_F(MaryJetsTest, ChangeStepRereadsTheSameWords) {
  const Noun two_felts = mary(3, 2, {1, 2, 3, 4, 5, 6});
  const Noun dat = two_felts.as_cell_unchecked().tail().as_cell_unchecked().tail();
  // Six words read at step 1 give len 6 and at step 2 len 3, keeping dat; step 4 does not divide
  // six and exits, as does step 0.
  const DoorCase cases[] = {
      {"to one word", change_step_jet, two_felts, D(1), T(D(1), D(6), dat), ""},
      {"to two words", change_step_jet, two_felts, D(2), T(D(2), D(3), dat), ""},
      {"to a step that does not divide", change_step_jet, two_felts, D(4), EXIT, ""},
      {"to step 0", change_step_jet, two_felts, D(0), EXIT, ""},
      {"to a cell step", change_step_jet, two_felts, T(1, 1), EXIT, ""},
      {"of a two-word len", change_step_jet, T(1, big({0, 1}), 1), D(2), EXIT, ""},
      {"of an atom", change_step_jet, D(3), D(1), EXIT, ""},
  };
  check_door(cases);

  // Rereading at the current step compares raw representations, so the jet must hand back the
  // input noun itself, not an equal copy.
  const auto same = change_step_jet(context, door_subject(two_felts, D(3)));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->raw(), two_felts.raw());
}

TEST_F(MaryJetsTest, MaryToListGivesRowAtomsInOrder) {
  const vm::testing::JetCase cases[] = {
      {"rows of two words", mary_to_list_jet, mary(2, 2, {1, 2, 3, 0}),
       T(big({1, 2, 1}), big({3, 0, 1}), 0)},
      {"rows of one word", mary_to_list_jet, mary(1, 3, {5, TWO_63, 0}),
       T(D(5), word(TWO_63), D(0), 0)},
      {"len 0 whatever the data", mary_to_list_jet, T(2, 0, T(1, 1)), D(0)},
      {"rows come from the data", mary_to_list_jet, mary(2, 9, {1, 2}), T(big({1, 2, 1}), 0)},
      {"a cell data", mary_to_list_jet, T(2, 1, T(1, 1)), EXIT},
      {"a two-word len", mary_to_list_jet, T(2, big({0, 1}), 1), EXIT},
      {"a two-word step", mary_to_list_jet, T(big({0, 1}), 1, 1), EXIT},
      {"an atom", mary_to_list_jet, D(0), EXIT},
  };
  check(cases);
}

TEST_F(MaryJetsTest, FetAcceptsElementsOfTheWidth) {
  // The door sample is the width and the gate sample the element; 0 accepts and 1 rejects. At
  // width 1 any one-word atom passes, and two words pass only while each is below P. At width 3
  // the element needs four words below P, so zero or three words fail.
  const DoorCase cases[] = {
      {"width 1, any one word", fet_jet, D(1), word(~uint64_t{0}), D(0), ""},
      {"width 1, two based words", fet_jet, D(1), big({P - 1, 2}), D(0), ""},
      {"width 1, an unbased high word", fet_jet, D(1), big({1, P}), D(1), ""},
      {"width 3, zero", fet_jet, D(3), D(0), D(1), ""},
      {"width 3, four based words", fet_jet, D(3), big({1, 2, 3, 4}), D(0), ""},
      {"width 3, an unbased word", fet_jet, D(3), big({1, P, 3, 1}), D(1), ""},
      {"width 3, three words", fet_jet, D(3), big({1, 2, 3}), D(1), ""},
      {"a cell element", fet_jet, D(3), T(1, 1), EXIT, ""},
      {"a two-word width", fet_jet, big({1, 1}), D(1), EXIT, ""},
  };
  check_door(cases);
}

TEST_F(MaryJetsTest, LiftEltPutsTheElementUnderATop) {
  const Noun cell = T(1, 2);
  // At width 3 the word 5 becomes the Felt (5, 0, 0), and at width 2 the value P + 1 goes in
  // unreduced under a top word; width 1 hands the element back as is, even a cell.
  const DoorCase cases[] = {
      {"width 3", lift_elt_jet, D(3), D(5), felt(5, 0, 0), ""},
      {"width 2, a big word", lift_elt_jet, D(2), word(P + 1), big({P + 1, 0, 1}), ""},
      {"width 1 leaves anything", lift_elt_jet, D(1), cell, cell, ""},
      {"a cell width", lift_elt_jet, T(3, 0), D(5), EXIT, ""},
      {"a two-word element", lift_elt_jet, D(3), big({0, 1}), EXIT, ""},
  };
  check_door(cases);
}

TEST_F(MaryJetsTest, SnagOneCutsRowsOfWords) {
  const vm::noun::Atom a = big({1, TWO_63, 0, 4}).as_atom_unchecked();
  struct Case {
    const char* name;
    uint64_t row;
    uint32_t step;
    vm::jets::JetResult expected;
  };
  // Rows are cut from the words 1, 2^63, 0, 4 of a. Row 1 of step 1 is 2^63, row 0 of step 2 gets
  // a top word, words past the last read as zero, and a start past the end gives 0. Row 2^41 - 1
  // sits just below bit 2^47 and row 2^63 of step 2 passes word 2^64; both give FAIL rather than
  // EXIT.
  const Case cases[] = {
      {"one word", 1, 1, word(TWO_63)},
      {"two words under a top word", 0, 2, big({1, TWO_63, 1})},
      {"a zero word", 2, 1, D(0)},
      {"words past the end read as zero", 2, 2, big({0, 0, 1})},
      {"a start past the end", 9, 1, D(0)},
      {"a bit position at 2^47", (uint64_t{1} << 41) - 1, 1, FAIL},
      {"a word position past 2^64", uint64_t{1} << 63, 2, FAIL},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(gives(snag_one_fields(context.stack, c.row, c.step, a), c.expected)) << c.name;
  }
}

TEST_F(MaryJetsTest, RowRoutinesCutFromDataAtoms) {
  // Words 3 and 4 under the top word 1; a two-word cut of row 0 gives back the whole atom.
  const vm::noun::Atom dat = big({3, 4, 1}).as_atom_unchecked();
  EXPECT_TRUE(gives(snag_one_fields(context.stack, 0, 1, dat), D(3)));
  EXPECT_TRUE(gives(snag_one_fields(context.stack, 0, 2, dat), big({3, 4, 1})));
  EXPECT_TRUE(gives(mary_to_list_fields(context.stack, D(2), dat.as_noun(), 1), T(3, 4, 0)));
  EXPECT_TRUE(gives(snag_one(context.stack, mary(2, 1, {3, 4}), 0), big({3, 4, 1})));
  EXPECT_TRUE(gives(snag_as_bpoly(context.stack, mary(1, 2, {3, 4}), 1), T(1, big({4, 1}))));
  EXPECT_TRUE(gives(change_step(context.stack, mary(2, 1, {3, 4}), D(1)), T(1, 2, big({3, 4, 1}))));
}

TEST_F(MaryJetsTest, BexIsAWordBelow63) {
  EXPECT_EQ(bex(0), 1U);
  EXPECT_EQ(bex(62), uint64_t{1} << 62);
  EXPECT_TRUE(sink.events().empty());
  // Only the emitted event is checked for 63; the value bex returns there is not.
  bex(63);
  EXPECT_EQ(sink.events(), std::vector<std::string>{
                               TARGET + "simple bex implementation only valid for arg <63 !!"});
}

}  // namespace
}  // namespace prover_jets::jets::mary_jets
