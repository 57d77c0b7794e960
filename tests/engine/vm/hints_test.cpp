/*
 * Tests how the interpreter treats Nock 11 hints: memo caching, hints that push trace entries,
 * slog printing, bout timing and its duration text, fast registration into the cold state, hela
 * trace rendering, and tags that only evaluate their clue. The fixture registers a counting jet on
 * the arm [4 0 6], so a test can tell whether a hinted body really ran or was answered from the
 * memo cache. Output is checked through the fixture's `printed` record of slogs (priority and
 * tank) and flogs (text), which each test clears or expects to start empty.
 */
#include "vm/interpreter/hints.h"

#include <gtest/gtest.h>

#include "engine/vm/dashboard_fixture.h"

namespace vm::interpreter::hints {
namespace {

using noun::D;
using noun::Noun;
using testing::IncJet;

// Head atom of the leaf tanks that the slog and fast tests build and compare against.
constexpr uint64_t TAG_LEAF = 0x6661656c;

class HintsTest : public testing::DashboardFixture {
 protected:
  HintsTest() {
    // Every call of the arm [4 0 6] is counted.
    context.warm = context.warm.with_entry(context.stack, T(4, 0, 6), IncJet::run, D(0), false);
  }
  // A body that calls the counted arm on sample 5: [9 2 1 [[4 0 6] 5 0]].
  Noun counted_body() { return T(9, 2, 1, T(T(4, 0, 6), 5, 0)); }
  // Dynamic memo hint [11 [TAG_MEMO 1 0] body]: its clue formula [1 0] yields the constant 0.
  Noun memo(Noun body) { return T(11, T(TAG_MEMO, 1, 0), body); }
  // Builds the dynamic form [11 [tag clue_formula] body], whose clue is computed by running
  // clue_formula against the subject.
  Noun hint(uint64_t tag, Noun clue_formula, Noun body) {
    return T(11, T(tag, clue_formula), body);
  }
  // ASSERT_TRUE returns only from this helper, so a failed result ends the helper and the calling
  // test goes on.
  void expect_value(const Result& result, Noun expected) {
    ASSERT_TRUE(result);
    EXPECT_TRUE(equal(*result, expected));
  }
};

// counted_body always yields 6 (5 incremented), whatever the subject, but the subject is part of
// the memo key: a repeat with subject 1 hits the cache and leaves the count at 1, while subject 2
// misses and raises it to 2.
TEST_F(HintsTest, MemoRunsItsBodyOncePerSubject) {
  expect_value(run(D(1), memo(counted_body())), D(6));
  expect_value(run(D(1), memo(counted_body())), D(6));
  EXPECT_EQ(IncJet::calls, 1);
  expect_value(run(D(2), memo(counted_body())), D(6));
  EXPECT_EQ(IncJet::calls, 2);
}

// The static form runs its body both times (two calls), yet a later dynamic memo on the same
// subject finds its stored value without a third call, so what the static form stores is found by
// a dynamic lookup.
TEST_F(HintsTest, StaticMemoStoresButNeverLooksUp) {
  const Noun static_memo = T(11, TAG_MEMO, counted_body());
  expect_value(run(D(1), static_memo), D(6));
  expect_value(run(D(1), static_memo), D(6));
  EXPECT_EQ(IncJet::calls, 2);
  expect_value(run(D(1), memo(counted_body())), D(6));
  EXPECT_EQ(IncJet::calls, 2);
}

// The clue formula [0 0] asks for axis 0 and crashes, so a success here shows that a cache hit
// returns before the clue is evaluated.
TEST_F(HintsTest, MemoHitSkipsTheClue) {
  expect_value(run(D(1), memo(counted_body())), D(6));
  // The clue would crash if it ran.
  expect_value(run(D(1), T(11, T(TAG_MEMO, 0, 0), counted_body())), D(6));
}

// The memo body succeeds, then [0 0] after it crashes the whole evaluation; the cache entry made
// inside is gone, so the next run calls the jet again.
TEST_F(HintsTest, MemoOfAFailedEvaluationIsDropped) {
  ASSERT_FALSE(run(D(1), T(7, memo(counted_body()), 0, 0)));
  EXPECT_EQ(context.cache.root(), nullptr);
  expect_value(run(D(1), memo(counted_body())), D(6));
  EXPECT_EQ(IncJet::calls, 2);
}

// Each tag's clue formula [1 9] gives clue 9, so its trace entry is [tag 9]; the error noun of a
// failed run is the trace it carried, and 0 means an empty trace.
TEST_F(HintsTest, TraceHintsPushOnlyWhileTheirBodyRuns) {
  const uint64_t tags[] = {TAG_HAND, TAG_HUNK, TAG_LOSE, TAG_MEAN, TAG_SPOT};
  for (uint64_t tag : tags) {
    // In non-tail position ([7 hint [0 1]]): the crash after it sees no entry.
    const auto after = run(D(0), T(7, hint(tag, T(1, 9), T(1, 0)), 0, 0));
    ASSERT_FALSE(after);
    EXPECT_TRUE(equal(after.error().noun(), D(0))) << tag;
    // A crashing body leaves its entry in the failure's trace.
    const auto inside = run(D(0), T(7, hint(tag, T(1, 9), T(0, 0)), 0, 1));
    ASSERT_FALSE(inside);
    EXPECT_TRUE(equal(inside.error().noun(), T(T(tag, 9), 0))) << tag;
    // The static form pushes nothing.
    const auto bare = run(D(0), T(7, T(11, tag, T(0, 0)), 0, 1));
    ASSERT_FALSE(bare);
    EXPECT_TRUE(equal(bare.error().noun(), D(0))) << tag;
  }
}

// Slot 0 of the pushed frame is read as the mean stack; setting it to 0 leaves nothing for the
// spot hint's after_body to pop.
TEST_F(HintsTest, PoppingAnEmptyMeanStackIsFatal) {
  context.stack.frame_push(2);
  *context.stack.local_pointer(0) = 0;
  try {
    after_body(context, D(0), D(TAG_SPOT), D(1), D(0), D(0));
    // Reached only if after_body returns without throwing.
    ADD_FAILURE() << "no panic";
  } catch (const Panic& panic) {
    EXPECT_EQ(panic.message(), "serf: unexpected end of mean stack\r");
  }
  // Pops the frame pushed for this test; the catch above handles only Panic, so any other
  // exception escapes before this line.
  context.stack.frame_pop();
}

// A slog clue must be a cell whose head, the priority, is an atom; the other shapes print nothing,
// but the body's value 7 is still returned.
TEST_F(HintsTest, SlogPrintsAWellFormedClue) {
  const Noun tank = T(TAG_LEAF, 0x61, 0);
  const struct {
    const char* name;
    Noun clue;
    size_t printed;
  } cases[] = {
      {"[priority tank]", T(0, tank), 1},
      {"priority 3", T(3, tank), 1},
      {"an atom clue", D(5), 0},
      {"a cell priority", T(T(1, 2), tank), 0},
  };
  for (const auto& c : cases) {
    printed->slogs.clear();
    // The clue formula [1 clue] hands the case's clue over unchanged, as a constant.
    expect_value(run(D(0), hint(TAG_SLOG, T(1, c.clue), T(1, 7))), D(7));
    ASSERT_EQ(printed->slogs.size(), c.printed) << c.name;
    if (c.printed == 1) {
      // The recorded priority is the raw head of the clue, so 0 and 3 come through as given.
      EXPECT_EQ(printed->slogs[0].first, c.clue.as_cell_unchecked().head().raw());
      EXPECT_TRUE(equal(printed->slogs[0].second, tank));
    }
  }
}

// A successful bout body gives one "took: " flog and one jet call; a crashing body [0 0] fails
// with Exit and an empty trace, and nothing is printed.
TEST_F(HintsTest, BoutTimesItsBodyOnce) {
  expect_value(run(D(0), T(11, TAG_BOUT, counted_body())), D(6));
  EXPECT_EQ(IncJet::calls, 1);
  ASSERT_EQ(printed->flogs.size(), 1u);
  EXPECT_TRUE(printed->flogs[0].starts_with("took: ")) << printed->flogs[0];
  printed->flogs.clear();
  const auto crashed = run(D(0), T(11, TAG_BOUT, 0, 0));
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error(), Error::deterministic(Mote::Exit, D(0)));
  EXPECT_TRUE(printed->flogs.empty());
}

// The unit chosen is the largest one the value fills at least once, with no unit above seconds and
// no trailing zeros: 1'500'000 ns is 1.5 ms, 999'999 ns stays 999.999µs, and 60'000'000'000 ns
// stays 60s.
TEST_F(HintsTest, DurationsUseTheLargestWholeUnit) {
  const struct {
    int64_t ns;
    const char* text;
  } cases[] = {
      {1'500'000, "1.5ms"},         {2'000'000'000, "2s"},   {850, "850ns"},
      {0, "0ns"},                   {1'000, "1µs"},          {1'001, "1.001µs"},
      {1'234'567'891, "1.234567891s"}, {60'000'000'000, "60s"}, {999'999, "999.999µs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_duration(std::chrono::nanoseconds(c.ns)), c.text) << c.ns;
  }
}

// None of these clues registers anything, so after each run the cold state stays empty, while the
// body [1 one] still yields `one`; the cases differ only in what is printed.
TEST_F(HintsTest, FastClues) {
  const std::string invalid_root = "serf: cold: register: invalid root parent axis";
  const struct {
    const char* name;
    Noun clue_formula;  // none of the cases registers
    const char* flog;   // "" for none
    bool invalid_root_tank;
  } cases[] = {
      {"a constant parent other than 0", T(1, T(root_chum(), T(1, 5), 0)), "", true},
      {"an atom clue", T(1, 5), "", false},
      {"a parent formula that is an atom", T(1, T(root_chum(), 5, 0)), "", false},
      {"a hint around an atom", T(1, T(root_chum(), T(11, 1, 5), 0)), "", false},
      {"an indirect constant", T(1, T(root_chum(), T(1, big({0, 1})), 0)), "", false},
      {"an unregistered parent", T(1, T(testing::TERM_ONE, T(0, 7), 0)),
       "serf: cold: register: could not match parent battery at given axis: %one 7", false},
      {"a parent past the core", T(1, T(testing::TERM_ONE, T(0, 30), 0)),
       "serf: cold: register: bad clue formula: [%one, [[0, 30], 0]]", false},
  };
  for (const auto& c : cases) {
    printed->slogs.clear();
    printed->flogs.clear();
    expect_value(run(D(0), T(11, T(TAG_FAST, c.clue_formula), 1, one)), one);
    EXPECT_EQ(context.cold.mem(), nullptr) << c.name;
    // An empty flog string in a case means that no flog at all is expected.
    const std::vector<std::string> flogs =
        std::string(c.flog).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.flog};
    EXPECT_EQ(printed->flogs, flogs) << c.name;
    // Only the invalid-root case prints, and it prints as a priority-0 slog whose tank is a leaf
    // of the message, not as a flog.
    ASSERT_EQ(printed->slogs.size(), c.invalid_root_tank ? 1u : 0u) << c.name;
    if (c.invalid_root_tank) {
      EXPECT_EQ(printed->slogs[0].first, 0u);
      EXPECT_TRUE(equal(printed->slogs[0].second,
                        noun::Cell::new_(context.stack, D(TAG_LEAF),
                                         noun::tape(context.stack, invalid_root))));
    }
  }
}

// The static %fast form carries no clue, so it only flogs and still returns its body's value.
TEST_F(HintsTest, StaticFastHasNoClue) {
  expect_value(run(D(0), T(11, TAG_FAST, 1, root)), root);
  ASSERT_EQ(printed->flogs.size(), 1u);
  EXPECT_EQ(printed->flogs[0], "serf: cold: register: no clue for %fast");
}

// The root is registered with the constant parent formula [1 0]; the child's parent formula is [0
// 7] wrapped in a dynamic hint, which is still taken as axis 7, so matching `one` yields the path
// [TERM_ONE root 0].
TEST_F(HintsTest, FastRegistersRootsAndHintedParents) {
  ASSERT_TRUE(fast(root_chum(), T(1, 0), root));
  ASSERT_TRUE(fast(D(testing::TERM_ONE), T(11, T(1, T(1, 0)), 0, 7), one));
  EXPECT_TRUE(printed->flogs.empty());
  Noun core = one;
  EXPECT_TRUE(equal(*context.cold.matches(context.stack, core),
                    T(testing::TERM_ONE, root_chum(), 0)));
}

// Holds the tone that toon_of_items was last given, so a test can check what the hela hint passed
// in.
Noun last_tone;
// Test renderer: records the tone, gives no result when reverse is false, and otherwise returns [2
// items] with the tone's tail as the items.
std::optional<Noun> toon_of_items(Context& context, Noun tone, bool reverse) {
  last_tone = tone;
  if (!reverse) return std::nullopt;
  // Assumes the tone is a cell; a hela tone has the form [2 list].
  const Noun items = tone.as_cell_unchecked().tail();
  return noun::Cell::new_(context.stack, D(2), items);
}

// Inside a spot hint with clue 9, hela hands the renderer the one-entry trace [2 [TAG_SPOT 9] 0]
// and prints one slog per rendered item; the body's 7 is returned either way.
TEST_F(HintsTest, HelaPrintsTheRenderedTrace) {
  const Noun body = T(1, 7);
  // Without a renderer nothing is printed.
  expect_value(run(D(0), hint(TAG_SPOT, T(1, 9), T(11, TAG_HELA, body))), D(7));
  EXPECT_TRUE(printed->slogs.empty());
  context.mook = toon_of_items;
  expect_value(run(D(0), hint(TAG_SPOT, T(1, 9), T(11, TAG_HELA, body))), D(7));
  EXPECT_TRUE(equal(last_tone, T(2, T(TAG_SPOT, 9), 0)));
  ASSERT_EQ(printed->slogs.size(), 1u);
  EXPECT_TRUE(equal(printed->slogs[0].second, T(TAG_SPOT, 9)));
}

// Slot 0 holds [5 6], a list that ends in 6 rather than 0; one slog is printed before the bad
// ending is reported as a flog.
TEST_F(HintsTest, HelaReportsAnImproperTrace) {
  context.stack.frame_push(2);
  *context.stack.local_pointer(0) = T(5, 6).raw();
  context.mook = toon_of_items;
  EXPECT_FALSE(before_body(context, D(0), D(TAG_HELA), std::nullopt, T(1, 7)));
  context.stack.frame_pop();
  ASSERT_EQ(printed->slogs.size(), 1u);
  EXPECT_EQ(printed->flogs, std::vector<std::string>{"serf: %hela: list ends without ~"});
}

// A tag with no special meaning, whether a direct or an indirect atom, runs its clue only for its
// effect: the body's 4 is returned, a crashing clue fails the run, and nothing is printed.
TEST_F(HintsTest, OtherTagsOnlyRunTheirClue) {
  expect_value(run(D(0), T(11, T(0x7a7a, 1, 3), 1, 4)), D(4));
  expect_value(run(D(0), T(11, T(big({0, 1}), 1, 3), 1, 4)), D(4));
  ASSERT_FALSE(run(D(0), T(11, T(0x7a7a, 0, 0), 1, 4)));
  EXPECT_TRUE(printed->flogs.empty());
  EXPECT_TRUE(printed->slogs.empty());
}

}  // namespace
}  // namespace vm::interpreter::hints
