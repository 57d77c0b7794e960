/*
 * Tests the parsing jets by calling each one directly on a hand-built subject and comparing its
 * product or bail with an expected edge. The fixture's helpers build the edges, the nails and
 * small Nock gates to stand in for rules and joins: constants, a one-character consumer, a
 * crashing gate and an echo. An edge is [hair ~ value rest] on success and [hair ~] on failure. A
 * hair is [line column]. StewTest and StirTest add a dispatch tree and a fold caller on top of the
 * same helpers.
 */
#include "vm/jets/parse.h"

#include <gtest/gtest.h>

#include <string_view>

#include "engine/vm/jets/jet_fixture.h"
#include "vm/interpreter/hints.h"

namespace vm::jets::parse {
namespace {

using interpreter::Error;
using interpreter::Mote;
using noun::D;
using noun::Noun;

// An atom of 2^63. The cases below expect jets to refuse it where a position, character or bound
// belongs.
constexpr uint64_t TWO_63 = uint64_t{1} << 63;

class ParseJetTest : public testing::JetFixture {
 protected:
  // Builds the list of the text's bytes, ending in 0, on the fixture's stack. For "abc" it gives
  // [0x61 0x62 0x63 0].
  Noun tape(std::string_view text) { return noun::tape(context.stack, text); }
  // A nail is the input a rule parses: the position [line column] paired with the text still to
  // read.
  Noun nail(uint64_t line, uint64_t column, std::string_view text) {
    return T(T(line, column), tape(text));
  }
  // The 0 is the null head of the unit [~ value rest].
  Noun success(Noun hair, Noun value, Noun rest) { return T(hair, 0, value, rest); }
  Noun failure(Noun hair) { return T(hair, 0); }

  // Gates [battery [sample context]]: the battery sees the sample at axis 6.
  Noun gate(Noun battery) { return T(battery, 0, 0); }
  // Nock 1 ignores the subject, so the gate returns `product` whatever sample it is given.
  Noun constant(Noun product) { return gate(T(1, product)); }
  // Consumes one character, column + 1, whatever it is; fails at the end.
  Noun any_character() {
    // Builds [line column+1] from axes 24 and 25, the hair inside the sample's nail. Unlike lust,
    // a newline does not start a new line here.
    const Noun after = T(T(0, 24), 4, 0, 25);
    // Autocons builds [new-hair ~ head rest]. Axis 26 is the tape's first character and axis 27
    // its tail, which goes into the new nail.
    const Noun consume = T(after, T(1, 0), T(0, 26), after, 0, 27);
    // Nock 6 tests whether the tape at axis 13 is a cell. If it is, the gate consumes; if not, it
    // returns [hair ~] with the hair from axis 12.
    return gate(T(6, T(3, 0, 13), consume, T(0, 12), 1, 0));
  }
  // Crashes with a %mean trace.
  Noun crashing() { return gate(T(11, T(interpreter::hints::TAG_MEAN, 1, 0x6f6f62), 0, 0)); }
  // Gives its sample back: a join that shows what it was called with.
  Noun echo() { return gate(T(0, 6)); }

  // Subjects: a gate with its sample, and an inner gate whose context is an
  // outer gate with its own sample.
  Noun with_sample(Noun sample) { return T(0, sample, 0); }
  // With batteries of 0, the inner sample sits at axis 6 and the outer sample at axis 30.
  Noun inner(Noun sample, Noun outer_sample) { return T(0, sample, T(0, outer_sample, 0)); }

  // A successful result never matches, whatever it holds.
  static bool fails_with(const JetResult& actual, const JetErr& expected) {
    return !actual && actual.error() == expected;
  }
  // A rule's own crash: the interpreter's class and the trace its hints left.
  static bool is_rule_crash(const JetResult& actual) {
    // A punt does not count, and neither does an Exit whose noun is an atom. Only the
    // interpreter's own Exit carrying a cell trace passes.
    return !actual && !actual.error().is_punt() &&
           actual.error().error().kind() == Error::Kind::Deterministic &&
           actual.error().error().mote() == Mote::Exit && actual.error().error().noun().is_cell();
  }
};

TEST_F(ParseJetTest, TripListsTheSignificantBytes) {
  // Atom 0 has no significant bytes, so it gives the empty tape 0.
  EXPECT_TRUE(gives(jet_trip(context, with_sample(D(0))), D(0)));
  EXPECT_TRUE(gives(jet_trip(context, with_sample(D(0x636261))), T(0x61, 0x62, 0x63, 0)));
  // Zero bytes inside the atom are kept; only the zero bytes above the highest set byte are
  // dropped.
  EXPECT_TRUE(gives(jet_trip(context, with_sample(D(0x610061))), T(0x61, 0, 0x61, 0)));
  // Nine bytes: an indirect atom gives exactly its significant bytes.
  const Noun nine = big({0x0807060504030201, 0x09});
  // The upper word holds only 0x09, so it adds one byte, for nine in all.
  EXPECT_TRUE(gives(jet_trip(context, with_sample(nine)), T(1, 2, 3, 4, 5, 6, 7, 8, 9, 0)));
  // A cell sample is not an atom, so trip exits.
  EXPECT_TRUE(fails_with(jet_trip(context, with_sample(T(1, 2))), BAIL_EXIT));
}

TEST_F(ParseJetTest, TripRefusesATapeTheStackCannotHold) {
  // 2^20 bytes need 3 * 2^20 words of cells, more than this stack has.
  mem::NockStack small(uint64_t{1} << 20, 0);
  // 2^17 words of eight bytes is 2^20 bytes.
  auto [atom, data] = noun::IndirectAtom::new_zeroed(small, uint64_t{1} << 17);
  // Setting the top word to 1 keeps the atom's significant length near 2^20 bytes. Left all zero,
  // it would trip to an empty tape.
  data[(uint64_t{1} << 17) - 1] = 1;
  // Running out of stack is reported as BAIL_FAIL, not as a crash of the process.
  EXPECT_TRUE(fails_with(util::trip(small, atom), BAIL_FAIL));
}

TEST_F(ParseJetTest, LastPicksTheLaterHair) {
  // `first` says whether the expected result is `a`. On equal hairs the second one is returned.
  const struct {
    Noun a;
    Noun b;
    bool first;
  } cases[] = {
      {T(1, 5), T(1, 5), false},
      {T(2, 1), T(1, 9), true},
      {T(1, 9), T(1, 3), true},
      {T(1, 3), T(1, 9), false},
      {T(1, 9), T(2, 1), false},
  };
  // The line decides first; the column matters only on the same line. For example, [2 1] beats [1
  // 9].
  for (const auto& c : cases) {
    const auto later = jet_last(context, with_sample(T(c.a, c.b)));
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->is_same(c.first ? c.a : c.b)) << noun::debug_string(c.a);
  }
  // A column of 2^63, an atom where the second hair belongs, and a cell column: each of these
  // exits.
  const Noun bad_samples[] = {T(T(1, big({TWO_63})), T(1, 1)), T(T(1, 1), 5),
                              T(T(1, 1), T(T(1, 1), 1))};
  for (const Noun bad : bad_samples) {
    EXPECT_TRUE(fails_with(jet_last(context, with_sample(bad)), BAIL_EXIT))
        << noun::debug_string(bad);
  }
}

TEST_F(ParseJetTest, LustAndNextAdvanceThePosition) {
  // A newline (10) moves to the next line at column 1, so [4 17] becomes [5 1]. Any other byte
  // moves one column on.
  EXPECT_TRUE(gives(util::lust(context.stack, D(10), T(4, 17)), T(5, 1)));
  EXPECT_TRUE(gives(util::lust(context.stack, D(0x61), T(4, 17)), T(4, 18)));
  // The column is not bounded by a word: 2^64 - 1 plus one gives the two-word atom 2^64.
  EXPECT_TRUE(gives(util::lust(context.stack, D(0x61), T(4, big({~uint64_t{0}}))),
                    T(4, big({0, 1}))));
  EXPECT_TRUE(fails_with(util::lust(context.stack, D(0x61), T(4, T(1, 1))), BAIL_EXIT));

  // An empty tape fails at the hair it was given.
  EXPECT_TRUE(gives(util::next(context.stack, nail(1, 1, "")), failure(T(1, 1))));
  // On success the hair and the rest's nail both move to [1 2], and the value is the byte
  // consumed.
  EXPECT_TRUE(gives(util::next(context.stack, nail(1, 1, "a")),
                    success(T(1, 2), D(0x61), nail(1, 2, ""))));
  // A nonzero atom where the tape belongs exits instead of failing.
  EXPECT_TRUE(fails_with(util::next(context.stack, T(T(1, 1), 5)), BAIL_EXIT));
}

TEST_F(ParseJetTest, SequencesRunTheRuleOnWhatTheEdgeLeft) {
  // The first edge has parsed 'x' (0x78), stopping at [1 2] with "bc" left. The rule then reads
  // 'b' from that rest.
  const Noun first = success(T(1, 2), D(0x78), nail(1, 2, "bc"));
  const Noun rule = any_character();
  const Noun after = nail(1, 3, "c");
  // pfix keeps the rule's value, plug pairs both values and sfix keeps the edge's value. All of
  // them end at [1 3] with "c" left.
  const struct {
    Jet jet;
    Noun value;
  } cases[] = {
      {jet_pfix, D(0x62)},
      {jet_plug, T(0x78, 0x62)},
      {jet_sfix, D(0x78)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(
        gives(c.jet(context, with_sample(T(first, rule))), success(T(1, 3), c.value, after)));
    // A failed edge comes back as it is; the rule does not run.
    const Noun failed = failure(T(1, 9));
    // The crashing rule would turn any call into a rule crash, so a kept edge shows that the rule
    // was not called.
    const auto kept = c.jet(context, with_sample(T(failed, crashing())));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->is_same(failed));
  }
  // The second rule's failure takes the later position.
  const Noun end = success(T(1, 4), D(0x78), nail(1, 4, ""));
  EXPECT_TRUE(gives(jet_plug(context, with_sample(T(end, rule))), failure(T(1, 4))));
  // The rule fails at [2 1], later than the edge's [1 4], so its hair is kept.
  EXPECT_TRUE(gives(jet_sfix(context, with_sample(T(end, constant(failure(T(2, 1)))))),
                    failure(T(2, 1))));
}

TEST_F(ParseJetTest, PfixPassesTheSecondUnitOnAsItIs) {
  const Noun first = success(T(1, 2), D(0x78), nail(1, 2, "bc"));
  // pfix does not look inside the rule's unit: this ill-formed [[1 3] 5] comes back unchanged.
  EXPECT_TRUE(gives(jet_pfix(context, with_sample(T(first, constant(T(T(1, 3), 5))))),
                    T(T(1, 3), 5)));
}

TEST_F(ParseJetTest, PoseTriesTheRuleOnlyAfterAFailure) {
  const Noun won = success(T(1, 2), D(0x78), nail(1, 2, ""));
  // A successful edge is returned without calling the rule, so the crashing rule never runs.
  const auto kept = jet_pose(context, with_sample(T(won, crashing())));
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->is_same(won));
  // Both have failed, and the later hair, [1 4], wins over the rule's [1 2].
  EXPECT_TRUE(gives(jet_pose(context, with_sample(T(failure(T(1, 4)), constant(failure(T(1, 2)))))),
                    failure(T(1, 4))));
  EXPECT_TRUE(gives(jet_pose(context, with_sample(T(failure(T(1, 1)), constant(won)))), won));
}

TEST_F(ParseJetTest, BendAndCompJoinBothValues) {
  const Noun first = success(T(1, 2), D(0x78), nail(1, 2, "bc"));
  const Noun rule = any_character();
  // [[1 0] 0 6] autoconses [~ sample], so this bend join wraps the pair of values in a unit.
  // comp's join, echo, returns the pair bare.
  const Noun unit_of_pair = gate(T(T(1, 0), 0, 6));
  EXPECT_TRUE(gives(jet_bend(context, inner(T(first, rule), unit_of_pair)),
                    success(T(1, 3), T(0x78, 0x62), nail(1, 3, "c"))));
  EXPECT_TRUE(gives(jet_comp(context, inner(T(first, rule), echo())),
                    success(T(1, 3), T(0x78, 0x62), nail(1, 3, "c"))));
  // A join of ~ keeps the first value and its input, at the later position.
  EXPECT_TRUE(gives(jet_bend(context, inner(T(first, rule), constant(D(0)))),
                    T(T(1, 3), 0, 0x78, nail(1, 2, "bc"))));
  // When the rule fails bend keeps the first result; comp fails.
  const Noun stop = constant(failure(T(1, 7)));
  EXPECT_TRUE(gives(jet_bend(context, inner(T(first, stop), echo())),
                    T(T(1, 7), 0, 0x78, nail(1, 2, "bc"))));
  EXPECT_TRUE(gives(jet_comp(context, inner(T(first, stop), echo())), failure(T(1, 7))));
  // The join is read even when the edge failed.
  EXPECT_TRUE(fails_with(jet_bend(context, with_sample(T(failure(T(1, 1)), rule))), BAIL_EXIT));
}

TEST_F(ParseJetTest, GlueDropsTheSeparatorsValue) {
  const Noun first = success(T(1, 2), D(0x78), nail(1, 2, ",b"));
  const Noun rule = any_character();
  // The separator reads ',' and the rule then reads 'b', ending at [1 4]. Only 'x' and 'b' are
  // paired.
  EXPECT_TRUE(gives(jet_glue(context, inner(T(first, rule), rule)),
                    success(T(1, 4), T(0x78, 0x62), nail(1, 4, ""))));
  EXPECT_TRUE(gives(jet_glue(context, inner(T(first, rule), constant(failure(T(1, 6))))),
                    failure(T(1, 6))));
  const Noun short_input = success(T(1, 2), D(0x78), nail(1, 2, ","));
  // The separator consumes ',' to reach [1 3], and the rule then fails on the empty text there.
  EXPECT_TRUE(gives(jet_glue(context, inner(T(short_input, rule), rule)), failure(T(1, 3))));
}

TEST_F(ParseJetTest, ValueChangersRewriteTheRulesValue) {
  const Noun input = nail(1, 1, "ab");
  const Noun after = nail(1, 2, "b");
  const Noun rule = any_character();
  // The outer sample [x rule] holds the changer's argument and the rule. cold swaps the rule's
  // value 'a' for 7.
  EXPECT_TRUE(gives(jet_cold(context, inner(input, T(7, rule))), success(T(1, 2), D(7), after)));
  // [4 0 6] increments the gate's sample, turning 0x61 into 0x62.
  EXPECT_TRUE(gives(jet_cook(context, inner(input, T(gate(T(4, 0, 6)), rule))),
                    success(T(1, 2), D(0x62), after)));
  // stag pairs the rule's value with the tag: [9 0x61].
  EXPECT_TRUE(gives(jet_stag(context, inner(input, T(9, rule))),
                    success(T(1, 2), T(9, 0x61), after)));
  // here calls the gate with [[start end] value]. The echo shows it as [[[1 1] [1 2]] 0x61].
  EXPECT_TRUE(gives(jet_here(context, inner(input, T(echo(), rule))),
                    success(T(1, 2), T(T(T(1, 1), T(1, 2)), 0x61), after)));
  // A failed rule's edge comes back unchanged; the gate is not called.
  const Noun stop = failure(T(1, 1));
  EXPECT_TRUE(gives(jet_cook(context, inner(input, T(crashing(), constant(stop)))), stop));
  // here reads the input's hair, so an atom in place of the nail exits.
  EXPECT_TRUE(fails_with(jet_here(context, inner(D(5), T(echo(), rule))), BAIL_EXIT));
}

TEST_F(ParseJetTest, EasySucceedsWithoutConsuming) {
  const Noun input = nail(3, 4, "ab");
  // The edge keeps the nail's own hair [3 4] and leaves the whole nail as its rest.
  EXPECT_TRUE(gives(jet_easy(context, inner(input, D(42))), success(T(3, 4), D(42), input)));
  // An atom in place of the nail has no hair to read, so it exits.
  EXPECT_TRUE(fails_with(jet_easy(context, inner(D(1), D(42))), BAIL_EXIT));
}

TEST_F(ParseJetTest, CharacterMatchersConsumeOneCharacter) {
  const Noun matched = success(T(1, 2), D(0x62), nail(1, 2, "c"));
  const Noun missed = failure(T(1, 1));
  const struct {
    Jet jet;
    Noun expected;
    // Holds either the edge expected from the input "bc" at [1 1], or the bail expected from it.
    JetResult result;
  } cases[] = {
      {jet_just, D(0x62), matched},
      {jet_just, D(0x61), missed},
      {jet_mask, T(0x61, 0x62, 0), matched},
      {jet_mask, T(0x61, 0x63, 0), missed},
      {jet_mask, D(0), missed},
      {jet_mask, T(0x61, 5), std::unexpected(BAIL_EXIT)},
      {jet_mask, D(5), std::unexpected(BAIL_EXIT)},
      {jet_mask, T(0x62, 5), matched},
      {jet_shim, T(0x61, 0x7a), matched},
      {jet_shim, T(0x62, 0x62), matched},
      {jet_shim, T(0x63, 0x7a), missed},
      {jet_shim, T(0x61, 0x61), missed},
      {jet_shim, T(0x61, big({TWO_63})), std::unexpected(BAIL_FAIL)},
      {jet_shim, T(T(0, 0), 0x7a), std::unexpected(BAIL_FAIL)},
      {jet_shim, D(0x61), std::unexpected(BAIL_EXIT)},
  };
  for (const auto& c : cases) {
    const auto actual = c.jet(context, inner(nail(1, 1, "bc"), c.expected));
    if (c.result) {
      EXPECT_TRUE(gives(actual, *c.result)) << noun::debug_string(c.expected);
    } else {
      EXPECT_TRUE(fails_with(actual, c.result.error())) << noun::debug_string(c.expected);
    }
  }
  // At the end of the text nothing is compared.
  for (const Jet jet : {jet_just, jet_mask, jet_shim}) {
    EXPECT_TRUE(gives(jet(context, inner(nail(1, 1, ""), T(5, 6))), failure(T(1, 1))));
    // A tape that is the atom 7 exits before any compare.
    EXPECT_TRUE(fails_with(jet(context, inner(T(T(1, 1), 7), T(0x61, 0x62))), BAIL_EXIT));
  }
  // The character 2^63 cannot be compared with the range, so the call fails with BAIL_FAIL.
  EXPECT_TRUE(fails_with(jet_shim(context, inner(T(T(1, 1), T(big({TWO_63}), 0)), T(0, 9))),
                         BAIL_FAIL));
}

class StewTest : public ParseJetTest {
 protected:
  // [n l r] nodes keyed 'm', with ['a' 'f'] on the left and 'x' on the right;
  // each rule is a constant naming its key.
  Noun tree() {
    // A key may be a single byte or an inclusive range [low high], as with 'a' to 'f' here.
    const Noun left = T(T(T(0x61, 0x66), constant(D(1))), 0, 0);
    const Noun right = T(T(0x78, constant(D(3))), 0, 0);
    return T(T(0x6d, constant(D(2))), left, right);
  }
  JetResult stew(Noun input, Noun dispatch) {
    // The input sits at axis 6 and the dispatch tree at axis 14, the head of the context.
    return jet_stew(context, T(0, input, T(dispatch, 0)));
  }
};

TEST_F(StewTest, DispatchesOnTheFirstCharacter) {
  const struct {
    std::string_view text;
    Noun expected;
  } cases[] = {
      {"m", D(2)}, {"a", D(1)}, {"c", D(1)}, {"f", D(1)}, {"x", D(3)},
      {"g", failure(T(1, 1))}, {"z", failure(T(1, 1))}, {"0", failure(T(1, 1))},
      {"", failure(T(1, 1))},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(gives(stew(nail(1, 1, c.text), tree()), c.expected)) << c.text;
  }
  // An empty tree, 0, matches nothing.
  EXPECT_TRUE(gives(stew(nail(1, 1, "a"), D(0)), failure(T(1, 1))));
  // The chosen rule sees the whole nail: the character is not consumed.
  const Noun input = nail(1, 1, "m");
  // [0 6] returns its sample, so the result is the nail exactly as stew passed it.
  EXPECT_TRUE(gives(stew(input, T(T(0x6d, gate(T(0, 6))), 0, 0)), input));
}

TEST_F(StewTest, RejectsWhatItCannotCompare) {
  const Noun rule = constant(D(2));
  const struct {
    Noun input;
    Noun dispatch;
    JetErr error;
  } cases[] = {
      {T(T(1, 1), T(big({TWO_63}), 0)), tree(), BAIL_FAIL},
      {T(T(1, 1), T(T(1, 2), 0)), tree(), BAIL_EXIT},
      {T(T(1, 1), 5), tree(), BAIL_EXIT},
      {nail(1, 1, "a"), T(T(big({TWO_63}), rule), 0, 0), BAIL_FAIL},
      {nail(1, 1, "a"), T(T(T(1, big({TWO_63})), rule), 0, 0), BAIL_FAIL},
      {nail(1, 1, "a"), T(T(T(1, T(1, 2)), rule), 0, 0), BAIL_EXIT},
      {nail(1, 1, "a"), T(5, 0, 0), BAIL_EXIT},
      {nail(1, 1, "a"), T(T(0x62, rule), 5), BAIL_EXIT},
      {nail(1, 1, "a"), D(5), BAIL_EXIT},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(fails_with(stew(c.input, c.dispatch), c.error)) << noun::debug_string(c.dispatch);
  }
}

class StirTest : public ParseJetTest {
 protected:
  JetResult stir(Noun input, Noun init, Noun join, Noun rule) {
    // The outer sample [init join rule] sits at axis 30, and the nail at axis 6.
    return jet_stir(context, inner(input, T(init, join, rule)));
  }
};

TEST_F(StirTest, FoldsTheValuesFromTheRight) {
  // echo returns [value acc], so the fold builds 'x' :: ('y' :: ('z' :: 0)), the list [0x78 0x79
  // 0x7a 0].
  EXPECT_TRUE(gives(stir(nail(1, 1, "xyz"), D(0), echo(), any_character()),
                    success(T(1, 4), T(0x78, 0x79, 0x7a, 0), nail(1, 4, ""))));
  // A rule that fails at once gives init and the nail, at the rule's position.
  const Noun input = nail(1, 1, "xyz");
  // The join is never called, because no value was parsed. The hair comes from the rule's failure,
  // [1 5].
  EXPECT_TRUE(gives(stir(input, D(7), crashing(), constant(failure(T(1, 5)))),
                    success(T(1, 5), D(7), input)));
}

TEST_F(StirTest, FailuresPopItsFrame) {
  // The stack offset before stir runs. stir must leave it unchanged on every way out.
  const uint64_t frame = context.stack.frame_offset();
  // The rule succeeds on 'x', and the join crashes next.
  EXPECT_TRUE(is_rule_crash(stir(nail(1, 1, "xyz"), D(0), crashing(), any_character())));
  EXPECT_EQ(context.stack.frame_offset(), frame);
  EXPECT_TRUE(is_rule_crash(stir(nail(1, 1, "xyz"), D(0), echo(), crashing())));
  EXPECT_EQ(context.stack.frame_offset(), frame);
  // A rule giving an ill-formed unit makes stir exit, and the frame is still popped.
  EXPECT_TRUE(fails_with(stir(nail(1, 1, "x"), D(0), echo(), constant(T(T(1, 1), 5))), BAIL_EXIT));
  EXPECT_EQ(context.stack.frame_offset(), frame);
}

TEST_F(StirTest, MemoEntriesOfTheRulesOutliveTheFrame) {
  const Noun body = T(1, 0x6e);
  // Nock 8 pushes the memo-hinted product of `body` onto the subject. [0 28] then reads the nail's
  // hair, so the rule fails at once as [hair ~].
  const Noun memo_rule = gate(T(8, T(11, T(interpreter::hints::TAG_MEMO, 1, 0), body),
                                T(0, 28), 1, 0));
  ASSERT_TRUE(stir(nail(1, 1, "x"), D(0), echo(), memo_rule));
  // The key holds the gate's subject when the hint ran, [battery nail 0], and the hinted formula.
  Noun key = T(T(memo_rule.as_cell_unchecked().head(), nail(1, 1, "x"), 0), body);
  // The entry was stored while stir's frame was open, yet it is still found after the frame has
  // popped.
  EXPECT_TRUE(context.cache.lookup(context.stack, &key));
}

TEST_F(ParseJetTest, RuleCrashesPassThroughUnchanged) {
  const Noun first = success(T(1, 2), D(0x78), nail(1, 2, "bc"));
  const Noun input = nail(1, 1, "ab");
  // In each call below a rule or gate crashes. The jet must return the interpreter's error as it
  // is, not turn it into a bail.
  const JetResult results[] = {
      jet_pfix(context, with_sample(T(first, crashing()))),
      jet_pose(context, with_sample(T(failure(T(1, 1)), crashing()))),
      jet_bend(context, inner(T(first, any_character()), crashing())),
      jet_glue(context, inner(T(first, crashing()), any_character())),
      jet_cold(context, inner(input, T(7, crashing()))),
      jet_cook(context, inner(input, T(crashing(), any_character()))),
      jet_stew(context, T(0, input, T(T(T(0x61, crashing()), 0, 0), 0))),
  };
  for (const auto& result : results) EXPECT_TRUE(is_rule_crash(result));
}

}  // namespace
}  // namespace vm::jets::parse
