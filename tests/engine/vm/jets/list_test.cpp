/*
 * Tests the list jets against known answers, against improper lists and bad samples, and for the
 * jets that run a gate on each item. Each table case goes through JetFixture::check, which wraps
 * the sample in a gate and compares the product or the failure kind. The gates are hand-built
 * nouns whose formulas read the gate's own sample at axis 6, or its head and tail at axes 12 and
 * 13. The util functions are also called directly without a gate, and one case checks that they
 * build new cells.
 */
#include "vm/jets/list.h"

#include <gtest/gtest.h>

#include "engine/vm/jets/jet_fixture.h"

namespace vm::jets::list {
namespace {

using interpreter::Error;
using interpreter::Mote;
using noun::D;
using noun::Noun;
using testing::EXIT;
using testing::FAIL;

// Used as the count for the case "scag by a one-word indirect count".
constexpr uint64_t TWO_63 = uint64_t{1} << 63;

class ListJetTest : public testing::JetFixture {
 protected:
  // Gates [formula [sample context]] with a formula run on the whole gate.
  Noun increment() { return T(T(4, 0, 6), 0, 0); }
  // [item accumulator] -> [item accumulator], showing the fold's order.
  Noun pairing(Noun start) { return T(T(T(0, 12), 0, 13), T(0, start), 0); }
  // 1 (no) for the item 2, 0 (yes) for others, and a crash for the item 3.
  Noun not_two_crash_on_three() {
    // Nock 5 compares the constant 2 with the item at axis 6, giving 0 when they are equal.
    const Noun is = T(5, T(1, 2), 0, 6);
    const Noun three = T(5, T(1, 3), 0, 6);
    // The outer Nock 6 tests for 3 first and runs [0 0], which crashes. Otherwise the inner Nock 6
    // gives 1 for the item 2 and 0 for any other item.
    return T(T(6, three, T(0, 0), T(6, is, T(1, 1), 1, 0)), 0, 0);
  }
  // Nock 0 with axis 0 has no result, so running this gate always crashes.
  Noun crashing() { return T(T(0, 0), 0, 0); }
};

TEST_F(ListJetTest, KnownAnswers) {
  const Noun one_two_three = list({D(1), D(2), D(3)});
  // x spans two words, so reap must repeat and find must compare an indirect atom. The last case
  // builds big({5, 6}) apart from x, showing that find matches by value, not by identity.
  const Noun x = big({5, 6});
  const testing::JetCase cases[] = {
      {"flop ~", jet_flop, D(0), D(0)},
      {"flop", jet_flop, one_two_three, list({D(3), D(2), D(1)})},
      {"weld ~ ~", jet_weld, T(0, 0), D(0)},
      {"weld", jet_weld, T(list({D(1)}), list({D(2), D(3)})), one_two_three},
      {"lent ~", jet_lent, D(0), D(0)},
      {"lent", jet_lent, one_two_three, D(3)},
      {"snip ~", jet_snip, D(0), D(0)},
      {"snip of one item", jet_snip, list({D(1)}), D(0)},
      {"snip", jet_snip, one_two_three, list({D(1), D(2)})},
      {"zing", jet_zing, list({list({D(1), D(2)}), D(0), list({D(3)})}), one_two_three},
      {"zing ~", jet_zing, D(0), D(0)},
      {"reap 0", jet_reap, T(0, x), D(0)},
      {"reap 3", jet_reap, T(3, x), list({x, x, x})},
      {"snag 0", jet_snag, T(0, list({D(7)})), D(7)},
      {"snag 2", jet_snag, T(2, one_two_three), D(3)},
      {"scag 0 ~", jet_scag, T(0, 0), D(0)},
      {"scag 0 of one item", jet_scag, T(0, list({D(1)})), D(0)},
      {"scag 2", jet_scag, T(2, one_two_three), list({D(1), D(2)})},
      {"scag 2 of a list improper further on", jet_scag, T(2, T(1, 2, 3, 4)), list({D(1), D(2)})},
      {"scag 5 of a shorter list", jet_scag, T(5, list({D(1), D(2)})), list({D(1), D(2)})},
      {"scag by a one-word indirect count", jet_scag, T(big({TWO_63}), list({D(1)})), list({D(1)})},
      {"find inside", jet_find, T(list({D(2), D(3)}), one_two_three), T(0, 1)},
      {"find at the start", jet_find, T(list({D(1)}), one_two_three), T(0, 0)},
      {"find running off the end", jet_find, T(list({D(3), D(4)}), one_two_three), D(0)},
      {"find ~", jet_find, T(0, one_two_three), D(0)},
      {"find in ~", jet_find, T(list({D(1)}), 0), D(0)},
      {"find equal atoms stored apart", jet_find, T(list({big({5, 6})}), list({D(1), x})),
       T(0, 1)},
  };
  check(cases);
}

TEST_F(ListJetTest, ImproperListsAndBadArguments) {
  const testing::JetCase cases[] = {
      {"flop ending in 3", jet_flop, T(1, 2, 3), EXIT},
      {"weld with b improper", jet_weld, T(list({D(1)}), T(2, 3)), EXIT},
      {"weld with a improper", jet_weld, T(T(1, 2), 0), EXIT},
      {"lent ending in 5", jet_lent, T(1, 2, 5), EXIT},
      {"snip 5", jet_snip, D(5), EXIT},
      {"snip ending in 3", jet_snip, T(1, 2, 3), EXIT},
      {"zing with an improper inner list", jet_zing, list({T(1, 2)}), EXIT},
      {"zing improper", jet_zing, T(list({D(1)}), 4), EXIT},
      {"snag past the end", jet_snag, T(1, list({D(7)})), EXIT},
      {"snag of 2^64", jet_snag, T(big({0, 1}), list({D(7)})), EXIT},
      {"snag by a cell", jet_snag, T(T(0, 0), list({D(7)})), EXIT},
      {"scag 0 5", jet_scag, T(0, 5), EXIT},
      {"scag with an atom right after the count", jet_scag, T(2, T(1, 2, 3)), EXIT},
      {"scag of 2^64", jet_scag, T(big({0, 1}), 0), EXIT},
      {"find in an improper list", jet_find, T(list({D(9)}), T(1, 2)), EXIT},
      {"find with an improper needle", jet_find, T(T(1, 5), list({D(1), D(2)})), EXIT},
      {"reap of 2^64", jet_reap, T(big({0, 1}), 1), EXIT},
      {"reap beyond the stack", jet_reap, T(uint64_t{1} << 40, 1), FAIL},
      {"turn ending in 5", jet_turn, T(T(1, 5), increment()), FAIL},
      {"roll ending in 5", jet_roll, T(T(1, 5), pairing(D(0))), FAIL},
      {"levy ending in 5", jet_levy, T(T(1, 5), increment()), EXIT},
      {"turn with an atom gate", jet_turn, T(list({D(1)}), 5), EXIT},
      {"roll with a gate without a pair sample", jet_roll, T(0, T(1, 2, 3)), EXIT},
  };
  // The table above covers bad samples; the loop below covers subjects that are not gates at all.
  check(cases);
  for (const Jet jet : {jet_flop, jet_weld, jet_snag, jet_scag, jet_turn, jet_reap}) {
    // A bare atom has no sample at axis 6, and each of these jets exits on it.
    EXPECT_TRUE(gives(jet(context, D(0)), EXIT));
  }
}

TEST_F(ListJetTest, GateJetsCallTheGatePerItem) {
  const Noun one_two = list({D(1), D(2)});
  EXPECT_TRUE(gives(call(jet_turn, T(one_two, increment())), list({D(2), D(3)})));
  EXPECT_TRUE(gives(call(jet_turn, T(0, increment())), D(0)));
  // With an empty list the gate never runs, and roll gives the accumulator from the gate's initial
  // sample.
  EXPECT_TRUE(gives(call(jet_roll, T(0, pairing(D(9)))), D(9)));
  // The fold starts at the first item: 1 gives [1 0], 2 gives [2 1 0], 3 gives [3 2 1 0].
  EXPECT_TRUE(gives(call(jet_roll, T(list({D(1), D(2), D(3)}), pairing(D(0)))), T(3, 2, 1, 0)));
  // The empty list is yes (0) without calling the gate, so the crashing gate is never run.
  EXPECT_TRUE(gives(call(jet_levy, T(0, crashing())), D(0)));
  // The gate gives yes for both 1 and 4, so levy gives yes.
  EXPECT_TRUE(gives(call(jet_levy, T(list({D(1), D(4)}), not_two_crash_on_three())), D(0)));
  // Stops at 2: the gate never sees the 3 that would crash it.
  EXPECT_TRUE(gives(call(jet_levy, T(list({D(1), D(2), D(3)}), not_two_crash_on_three())), D(1)));
}

TEST_F(ListJetTest, GateFailuresPassThroughUnchanged) {
  // The exact error that running [0 0] in the gate leaves: a deterministic Exit carrying D(0).
  const JetResult exit = std::unexpected(JetErr::fail(Error::deterministic(Mote::Exit, D(0))));
  for (const Jet jet : {jet_turn, jet_roll, jet_levy}) {
    const JetResult result = call(jet, T(list({D(1)}), crashing()));
    ASSERT_FALSE(result);
    // The gate's crash comes back as a Fail holding the interpreter's error, not as a bare bail.
    EXPECT_EQ(result.error().kind(), JetErr::Kind::Fail);
    EXPECT_EQ(result.error().error().mote(), Mote::Exit);
  }
  // The item 3 reaches the crashing branch, and levy returns that same error.
  EXPECT_TRUE(gives(call(jet_levy, T(list({D(3)}), not_two_crash_on_three())), exit));
}

TEST_F(ListJetTest, NativeFunctions) {
  const Noun items = list({D(1), D(2), D(3)});
  EXPECT_TRUE(gives(util::lent(items), D(3)));
  EXPECT_TRUE(gives(util::snip(context.stack, items), list({D(1), D(2)})));
  EXPECT_TRUE(gives(util::zing(context.stack, list({items, items})),
                    list({D(1), D(2), D(3), D(1), D(2), D(3)})));
  EXPECT_TRUE(gives(util::reap(context.stack, 2, D(4)), list({D(4), D(4)})));
  // The needle [3] sits at index 2 of [1 2 3], returned in a unit as [0 2].
  EXPECT_TRUE(gives(util::find(context.stack, list({D(3)}), items), T(0, 2)));
  EXPECT_TRUE(gives(util::scag(context.stack, 1, items), list({D(1)})));
  // Results are new cells: scag of the whole list does not hand the list back.
  const JetResult whole = util::scag(context.stack, 3, items);
  ASSERT_TRUE(whole);
  EXPECT_FALSE(whole->is_same(items));
}

}  // namespace
}  // namespace vm::jets::list
