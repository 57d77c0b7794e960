/*
 * Tests the nock jets and their helpers. mink runs a formula on a subject with a scry gate and
 * turns the outcome into a toon: [0 product], [1 path] for a read the gate could not answer, or [2
 * trace] for a crash. It restores the context's cache and scry stack afterwards. mure, mole, mute
 * and mule run a trap and wrap its outcome; mook renders a crash trace into tanks and can reverse
 * it; smyt draws a path as a rose. A last test routes a hela hint through hela_mook and checks
 * what is printed.
 */
#include "vm/jets/nock.h"

#include <gtest/gtest.h>

#include <string_view>

#include "engine/vm/dashboard_fixture.h"
#include "vm/interpreter/hints.h"

namespace vm::jets::nock {
namespace {

using interpreter::Error;
using interpreter::Mote;
using noun::D;
using noun::Noun;

// Head atoms of the leaf and rose tanks the renderers build.
constexpr uint64_t LEAF = 0x6661656c;
constexpr uint64_t ROSE = 0x65736f72;
constexpr uint64_t HAND = interpreter::hints::TAG_HAND;
constexpr uint64_t HUNK = interpreter::hints::TAG_HUNK;
constexpr uint64_t LOSE = interpreter::hints::TAG_LOSE;
constexpr uint64_t MEAN = interpreter::hints::TAG_MEAN;
constexpr uint64_t MEMO = interpreter::hints::TAG_MEMO;
constexpr uint64_t SPOT = interpreter::hints::TAG_SPOT;

class NockJetTest : public testing::DashboardFixture {
 protected:
  Noun tape(std::string_view text) { return noun::tape(context.stack, text); }
  Noun leaf(std::string_view text) { return T(LEAF, tape(text)); }
  // [%rose ["/" "/" ~] leaves]
  Noun path_rose(Noun leaves) { return T(ROSE, T(tape("/"), tape("/"), 0), leaves); }
  // A core whose arm 2 is `formula`, as a gate's sample.
  Noun trap_subject(Noun formula) { return T(0, T(formula, 0), 0); }
  // A scry gate whose arm is `formula`.
  Noun scry_gate(Noun formula) { return T(formula, T(0, 0), 0); }
  // An opcode-12 formula whose arguments are the constants 0 and path; when the gate gives
  // nothing, mink answers [1 path].
  Noun read(Noun path) { return T(12, T(1, 0), 1, path); }

  interpreter::Result mink(Noun subject, Noun formula, Noun gate) {
    return util::mink(context, subject, formula, gate);
  }
  interpreter::Result mook(Noun tone, bool reverse = false) {
    return util::mook(context, tone, reverse);
  }
  ::testing::AssertionResult gives(const interpreter::Result& actual, Noun expected) {
    // A failure is shown through its error's debug string, so a wrong error is visible in the
    // output.
    if (!actual) return ::testing::AssertionFailure() << interpreter::debug_string(actual.error());
    return equal(*actual, expected);
  }
  ::testing::AssertionResult gives(const JetResult& actual, Noun expected) {
    if (!actual) return ::testing::AssertionFailure() << debug_string(actual.error());
    return equal(*actual, expected);
  }
  // An exit here is a deterministic error with the Exit mote and a noun whose raw value is 0.
  static bool is_exit(const interpreter::Result& result) {
    return !result && result.error().kind() == Error::Kind::Deterministic &&
           result.error().mote() == Mote::Exit && result.error().noun().raw() == 0;
  }
};

TEST_F(NockJetTest, MinkTurnsOutcomesIntoToons) {
  const Noun path = T(0x61, 0x62, 0);
  // [0 1] returns the whole subject, giving [0 42]. [0 2] on an atom crashes with an empty trace,
  // giving [2 0].
  EXPECT_TRUE(gives(mink(D(42), T(0, 1), util::pass_thru_scry(context.stack)), T(0, 42)));
  EXPECT_TRUE(gives(mink(D(5), T(0, 2), util::null_scry(context.stack)), T(2, 0)));
  EXPECT_TRUE(gives(mink(D(5), read(path), util::null_scry(context.stack)), T(1, path)));
  // A crash keeps the trace its hints left.
  const Noun hinted_crash = T(11, T(MEAN, 1, 0x6f6f62), 0, 2);
  EXPECT_TRUE(gives(mink(D(5), hinted_crash, util::null_scry(context.stack)),
                    T(2, T(MEAN, 0x6f6f62), 0)));
}

TEST_F(NockJetTest, MinkPutsBackTheCacheAndScryStack) {
  const Noun outer_gate = util::null_scry(context.stack);
  const Noun formulas[] = {T(1, 7), T(0, 2), read(T(0x61, 0))};
  // The formulas give a value, a crash and an unanswered read; after each, the scry stack and
  // cache root must be the ones from before.
  for (const Noun formula : formulas) {
    context.scry_stack = T(outer_gate, 0);
    const Noun scry_stack = context.scry_stack;
    const auto cache = context.cache;
    ASSERT_TRUE(mink(D(5), formula, util::null_scry(context.stack)));
    EXPECT_TRUE(context.scry_stack.is_same(scry_stack)) << noun::debug_string(formula);
    EXPECT_EQ(context.cache.root(), cache.root()) << noun::debug_string(formula);
  }
}

TEST_F(NockJetTest, MinkRunsWithAMemoCacheOfItsOwn) {
  const Noun body = T(1, 7);
  const Noun memo = T(11, T(MEMO, 1, 0), body);
  // An entry from outside must not answer inside, nor one from inside survive.
  Noun key = T(5, body);
  // A wrong product, 99, is stored under subject 5 and the hinted body, so answering from it would
  // give 99 instead of 7.
  context.cache = context.cache.insert(context.stack, &key, D(99));
  EXPECT_TRUE(gives(mink(D(5), memo, util::null_scry(context.stack)), T(0, 7)));
  context.cache = {};
  EXPECT_TRUE(gives(mink(D(5), memo, util::null_scry(context.stack)), T(0, 7)));
  Noun probe = T(5, body);
  // After a run starting from an empty cache, the key is still absent from the outer cache.
  EXPECT_FALSE(context.cache.lookup(context.stack, &probe));
}

TEST_F(NockJetTest, MinkMakesACrashOfItsOwnGateAnExit) {
  // Its arm is [0 0], so calling the gate crashes.
  const Noun crashing = scry_gate(T(0, 0));
  const auto own = mink(D(5), read(T(0x61, 0)), crashing);
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().kind(), Error::Kind::Deterministic);
  // A crash of the gate mink itself was given becomes a deterministic Exit.
  EXPECT_EQ(own.error().mote(), Mote::Exit);

  // Through the pass-through gate the read reaches an outer gate, whose crash
  // is not this evaluation's to judge.
  context.scry_stack = T(crashing, 0);
  const auto outer = mink(D(5), read(T(0x61, 0)), util::pass_thru_scry(context.stack));
  ASSERT_FALSE(outer);
  // A crash of the outer gate is reported as ScryCrashed instead.
  EXPECT_EQ(outer.error().kind(), Error::Kind::ScryCrashed);
}

TEST_F(NockJetTest, MinkPassesNonDeterministicFailuresOn) {
  // A read that blocks inside a scry handler is a resource failure.
  context.scry_stack = T(util::null_scry(context.stack), 0);
  const Noun saved = context.scry_stack;
  const auto blocked = mink(D(5), read(T(0x61, 0)), util::pass_thru_scry(context.stack));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), Error::Kind::NonDeterministic);
  EXPECT_EQ(blocked.error().mote(), Mote::Fail);
  // The scry stack is restored on this failure too.
  EXPECT_TRUE(context.scry_stack.is_same(saved));
}

TEST_F(NockJetTest, PassThroughGateHandsTheReadOutward) {
  // The outer gate answers every read with [~ ~ 77].
  context.scry_stack = T(scry_gate(T(1, 0, 0, 77)), 0);
  // mink turns the outer gate's answer into the toon [0 77].
  EXPECT_TRUE(gives(mink(D(5), read(T(0x61, 0)), util::pass_thru_scry(context.stack)), T(0, 77)));
}

TEST_F(NockJetTest, MinkJetReadsSubjectFormulaAndGate) {
  const Noun gate = util::null_scry(context.stack);
  // The sample is [[subject formula] gate]. An atom sample, an atom where the pair belongs, or an
  // atom subject exits.
  EXPECT_TRUE(gives(jet_mink(context, T(0, T(T(42, T(0, 1)), gate), 0)), T(0, 42)));
  EXPECT_EQ(jet_mink(context, T(0, 5, 0)).error(), BAIL_EXIT);
  EXPECT_EQ(jet_mink(context, T(0, T(5, gate), 0)).error(), BAIL_EXIT);
  EXPECT_EQ(jet_mink(context, D(5)).error(), BAIL_EXIT);
}

TEST_F(NockJetTest, MureAndMoleGiveTheUnitOfTheProduct) {
  for (const Jet jet : {jet_mure, jet_mole}) {
    // Success gives the unit [0 product], a crash gives ~ (0), and an atom subject exits.
    EXPECT_TRUE(gives(jet(context, trap_subject(T(1, 7))), T(0, 7)));
    EXPECT_TRUE(gives(jet(context, trap_subject(T(0, 0))), D(0)));
    EXPECT_EQ(jet(context, D(3)).error(), BAIL_EXIT);
  }
}

TEST_F(NockJetTest, MuteAndMuleRenderWhyTheTrapFailed) {
  for (const Jet jet : {jet_mute, jet_mule}) {
    EXPECT_TRUE(gives(jet(context, trap_subject(T(1, 7))), T(0, 7)));
    const Noun mean_crash = T(11, T(MEAN, 1, 0x6f6f62), 0, 0);
    // A crash becomes [1 tanks], with the mean hint rendered as a leaf.
    EXPECT_TRUE(gives(jet(context, trap_subject(mean_crash)), T(1, leaf("boo"), 0)));
  }
}

TEST_F(NockJetTest, MookLeavesOtherTonesAlone) {
  // Only [2 trace] tones are rendered; success and blocked tones come back as the very same noun.
  for (const Noun tone : {T(0, 5), T(1, T(0x61, 0)), T(2, 0)}) {
    const auto rendered = mook(tone);
    ASSERT_TRUE(rendered);
    EXPECT_TRUE(rendered->is_same(tone));
  }
}

TEST_F(NockJetTest, MookRendersEachTraceItem) {
  // A spot renders as a ':' rose of its path rose and a leaf of its range.
  const Noun spot_rose =
      T(ROSE, T(tape(":"), 0, 0), T(path_rose(T(leaf("a"), 0)), leaf("<[1 2].[3 4]>"), 0));
  // Trace items are [tag data]. lose, hand, tag 0 and a bare hunk render as fixed leaves, while a
  // hunk with a path renders as a path rose. mean renders a cord, a tank, or a trap's tank, and
  // falls back to #### when the trap crashes or blocks. In spot ranges 1234 prints as 1.234, one
  // dot per thousands group.
  const struct {
    Noun item;
    Noun tank;
  } cases[] = {
      {T(LOSE, 5), leaf("mook.lose")},
      {T(HAND, T(1, 2)), leaf("mook.hand")},
      {T(0, 1), leaf("mook.")},
      {T(HUNK, 5), leaf("mook.hunk")},
      {T(HUNK, 9, 0x61, 0x6362, 0), path_rose(T(leaf("a"), leaf("bc"), 0))},
      {T(MEAN, 0x6968), leaf("hi")},
      {T(MEAN, 0), leaf("")},
      {T(MEAN, T(T(1, leaf("lazy")), 0)), leaf("lazy")},
      {T(MEAN, T(0, 0)), leaf("####")},
      {T(MEAN, T(read(T(0x61, 0)), 0)), leaf("####")},
      {T(SPOT, T(0x61, 0), T(1, 2), 3, 4), spot_rose},
      {T(SPOT, T(0, T(1234, 1), 1, 1)), T(ROSE, T(tape(":"), 0, 0),
                                           T(path_rose(D(0)), leaf("<[1.234 1].[1 1]>"), 0))},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(gives(mook(T(2, c.item, 0)), T(2, c.tank, 0))) << noun::debug_string(c.item);
  }
}

TEST_F(NockJetTest, MookKeepsOrEitherReversesTheTrace) {
  const Noun trace = T(T(LOSE, 0), T(HAND, 0), T(MEAN, 0x61), 0);
  // By default the items keep their order; the true flag reverses them.
  EXPECT_TRUE(gives(mook(T(2, trace)), T(2, leaf("mook.lose"), leaf("mook.hand"), leaf("a"), 0)));
  EXPECT_TRUE(gives(mook(T(2, trace), true),
                    T(2, leaf("a"), leaf("mook.hand"), leaf("mook.lose"), 0)));
}

TEST_F(NockJetTest, MookRejectsMalformedTonesAndItems) {
  // Rows cover a tone that is an atom, a tag that is not direct, a trace that is not a list, items
  // that are atoms or have cell tags, spot data of the wrong shape, and a hunk path with a cell
  // element; each must exit.
  const Noun cases[] = {
      D(2),
      T(big({0, 1}), 0),
      T(2, 5),
      T(2, T(LOSE, 0), 5),
      T(2, 7, 0),
      T(2, T(T(1, 2), 0), 0),
      T(2, T(big({0, 1}), 0), 0),
      T(2, T(SPOT, 5), 0),
      T(2, T(SPOT, T(0, T(1, 2), 3)), 0),
      T(2, T(SPOT, T(0, T(T(1, 1), 2), 3, 4)), 0),
      T(2, T(SPOT, T(5, T(1, 2), 3, 4)), 0),
      T(2, T(HUNK, 9, T(1, 2), 0), 0),
  };
  for (const Noun tone : cases) EXPECT_TRUE(is_exit(mook(tone))) << noun::debug_string(tone);
}

TEST_F(NockJetTest, SmytDrawsPathsAndRejectsOthers) {
  EXPECT_TRUE(gives(util::smyt(context.stack, T(0x61, 0x6362, 0)),
                    path_rose(T(leaf("a"), leaf("bc"), 0))));
  EXPECT_TRUE(gives(util::smyt(context.stack, D(0)), path_rose(D(0))));
  // A non-null tail, a cell element or a nonzero atom is not a path and exits.
  for (const Noun path : {T(0x61, 5), T(T(1, 2), 0), Noun(D(5))}) {
    EXPECT_EQ(util::smyt(context.stack, path).error(), BAIL_EXIT);
  }
  // Long paths are walked, not recursed into.
  Noun path = D(0);
  // Built by consing onto the front, giving 200,000 cells; only success is checked.
  for (int i = 0; i < 200'000; ++i) path = noun::Cell::new_(context.stack, D(0x61), path);
  EXPECT_TRUE(util::smyt_help(context.stack, path));
}

TEST_F(NockJetTest, HelaPrintsTheTraceThroughMook) {
  // Setting context.mook makes hela hints print the trace through hela_mook.
  context.mook = util::hela_mook;
  const Noun body = T(11, interpreter::hints::TAG_HELA, 1, 7);
  // The hela hint sits inside a lose hint inside a mean hint, so the trace holds both items. Each
  // becomes one slog, mean first, and evaluation still yields a product.
  const auto product = run(D(0), T(11, T(MEAN, 1, 0x61), T(11, T(LOSE, 1, 0), body)));
  ASSERT_TRUE(product);
  ASSERT_EQ(printed->slogs.size(), 2u);
  EXPECT_TRUE(equal(printed->slogs[0].second, leaf("a")));
  EXPECT_TRUE(equal(printed->slogs[1].second, leaf("mook.lose")));
}

}  // namespace
}  // namespace vm::jets::nock
