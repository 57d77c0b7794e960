/*
 * Runs Nock formulas through the fixture's run, and through interpret on a separate Context, and
 * checks each product or error. A table covers every opcode with an expected product or a
 * deterministic Exit. Further tests cover increment at the direct/indirect atom boundary and loops
 * written as cores called with Nock 9. A jet registered in the warm state punts on every call but
 * records stack and frame offsets, which shows that tail calls, and two of the four hint tags,
 * keep a loop in constant stack. Other tests check that failed runs, including one that runs out
 * of memory, restore the stack offsets, and how entries join the mean stack.
 */
#include "vm/interpreter.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/vm/nock_fixture.h"

namespace vm::interpreter {
namespace {

using noun::Atom;
using noun::D;
using noun::Noun;

// 2^63. IncrementKeepsNormalForm shows that 2^63 - 1 is still direct, so this is the first value
// held as a one-word indirect atom.
constexpr uint64_t TWO_63 = uint64_t{1} << 63;
// 2^64 - 1, one word with every bit set; one more needs a second word.
constexpr uint64_t ONES = ~uint64_t{0};

class InterpreterTest : public testing::NockFixture {
 protected:
  // The decrement loop: counts up to the subject minus one by tail calls.
  Noun decrement_battery() {
    // Expects the core [battery [i n]]. The test [5 [0 7] [4 0 6]] asks whether n equals i + 1; if
    // so the arm gives i at [0 6], otherwise [9 2 [0 2] [4 0 6] 0 7] rebuilds the core with i + 1
    // and calls arm 2 again in tail position. For n = 100, i runs 0..99 and the product is 99.
    return T(6, T(5, T(0, 7), 4, 0, 6), T(0, 6), 9, 2, T(0, 2), T(4, 0, 6), 0, 7);
  }
  // On subject n, [8 [1 0] ...] pins a zero counter to give [0 n], then [8 [1 battery] ...] gives
  // the core [battery [0 n]], and [9 2 0 1] calls its arm.
  Noun decrement_formula(Noun battery) {
    return T(8, T(1, 0), 8, noun::Cell::new_(context.stack, D(1), battery), 9, 2, 0, 1);
  }

  // Every expected failure in these tests is a deterministic Exit with trace 0.
  void expect_exit(const Result& result, const char* what) {
    ASSERT_FALSE(result) << what;
    EXPECT_EQ(result.error(), Error::deterministic(Mote::Exit, D(0))) << what;
  }
};

TEST_F(InterpreterTest, FormulaProductsAndExits) {
  const Noun pair = T(4, 5);
  // big takes words low first, so big({0, 1}) is 2^64. The cases cover axis 0, an axis past the
  // subject's depth, increment carries across word boundaries, equality of separately built cells
  // and big atoms, and malformed forms of each opcode.
  const struct {
    const char* name;
    Noun subject;
    Noun formula;
    // A product means success with a structurally equal noun.
    std::optional<Noun> product;  // none: Deterministic(Exit, 0)
  } cases[] = {
      {"[0 1] gives the subject", pair, T(0, 1), pair},
      {"[0 3] gives the tail", pair, T(0, 3), D(5)},
      {"[0 0] exits", pair, T(0, 0), std::nullopt},
      {"[0 2] on an atom exits", D(7), T(0, 2), std::nullopt},
      {"[0 cell] exits", pair, T(0, T(1, 1)), std::nullopt},
      {"[0 2^64] exits past the subject", pair, T(0, big({0, 1})), std::nullopt},
      {"[1 5]", D(0), T(1, 5), D(5)},
      {"autocons", D(0), T(T(1, 5), T(1, 6)), T(5, 6)},
      {"[2 [1 7] [1 4 0 1]]", D(0), T(2, T(1, 7), T(1, 4, 0, 1)), D(8)},
      {"[2 5] exits", D(0), T(2, 5), std::nullopt},
      {"[3 [1 5]] is no", D(0), T(3, T(1, 5)), D(1)},
      {"[3 [0 1]] on a cell is yes", pair, T(3, T(0, 1)), D(0)},
      {"[4 0 1] on 5", D(5), T(4, 0, 1), D(6)},
      {"[4 0 1] on 2^63 - 1 gives one-word 2^63", D(TWO_63 - 1), T(4, 0, 1), big({TWO_63})},
      {"[4 0 1] on 2^64 - 1 gives two-word 2^64", big({ONES}), T(4, 0, 1), big({0, 1})},
      {"[4 0 1] on 2^128 - 1", big({ONES, ONES}), T(4, 0, 1), big({0, 0, 1})},
      {"[4 0 1] on 2^64 + 2^63 - 1", big({TWO_63 - 1, 1}), T(4, 0, 1), big({TWO_63, 1})},
      {"[4 0 1] on a cell exits", pair, T(4, 0, 1), std::nullopt},
      {"[5 [1 2] [1 2]] is yes", D(0), T(5, T(1, 2), T(1, 2)), D(0)},
      {"[5 [1 2] [1 3]] is no", D(0), T(5, T(1, 2), T(1, 3)), D(1)},
      {"[5] on equal cells stored apart", D(0), T(5, T(1, T(1, 2)), T(1, T(1, 2))), D(0)},
      {"[5] on equal big atoms", big({ONES}), T(5, T(4, 0, 1), T(1, big({0, 1}))), D(0)},
      {"[6] with test 2 exits", D(0), T(6, T(1, 2), T(1, 5), T(1, 6)), std::nullopt},
      {"[6] with a cell test exits", D(0), T(6, T(1, T(0, 0)), T(1, 5), T(1, 6)), std::nullopt},
      {"[6] with test 0", D(0), T(6, T(1, 0), T(1, 5), T(1, 6)), D(5)},
      {"[6] with test 1", D(0), T(6, T(1, 1), T(1, 5), T(1, 6)), D(6)},
      {"[6 b c] exits", D(0), T(6, T(1, 0), T(1, 5)), std::nullopt},
      {"[7 [1 5] [4 0 1]]", D(0), T(7, T(1, 5), T(4, 0, 1)), D(6)},
      {"[8 [1 5] [0 1]] pins", D(9), T(8, T(1, 5), T(0, 1)), T(5, 9)},
      {"[9 2 [1 core]] runs the arm", D(0), T(9, 2, T(1, T(4, 0, 3), 7)), D(8)},
      {"[9 cell c] exits", D(0), T(9, T(1, 1), T(0, 1)), std::nullopt},
      {"[9 6] with no arm exits", D(0), T(9, 6, T(1, 5)), std::nullopt},
      {"[10 [1 [1 9]] [1 7]]", D(0), T(10, T(1, T(1, 9)), T(1, 7)), D(9)},
      {"[10 [2 [1 9]] [1 [3 4]]]", D(0), T(10, T(2, T(1, 9)), T(1, T(3, 4))), T(9, 4)},
      {"[10 [7 [1 9]] [1 [1 2 3]]]", D(0), T(10, T(7, T(1, 9)), T(1, T(1, 2, 3))), T(1, 2, 9)},
      {"[10 [0 [1 9]] [1 7]] exits", D(0), T(10, T(0, T(1, 9)), T(1, 7)), std::nullopt},
      {"[10 [2 [1 9]] [1 7]] exits", D(0), T(10, T(2, T(1, 9)), T(1, 7)), std::nullopt},
      {"[10 [cell [1 9]] [1 7]] exits", D(0), T(10, T(T(1, 1), T(1, 9)), T(1, 7)), std::nullopt},
      {"static hint runs its body", D(3), T(11, 0x6f6f66, T(4, 0, 1)), D(4)},
      {"dynamic hint runs clue and body", D(3), T(11, T(0x6f6f66, T(0, 1)), T(4, 0, 1)), D(4)},
      {"%memo hint runs its body", D(3), T(11, T(0x6f6d656d, T(1, 0)), T(4, 0, 1)), D(4)},
      {"a crashing clue crashes", D(3), T(11, T(0x6f6f66, T(0, 0)), T(1, 5)), std::nullopt},
      {"hint with a cell tag exits", D(3), T(11, T(T(1, 2), T(1, 0)), T(1, 5)), std::nullopt},
      {"op 13 exits", D(0), T(13, 0), std::nullopt},
      {"an indirect op exits", D(0), T(big({0, 1}), 0), std::nullopt},
      {"an atom formula exits", D(0), D(5), std::nullopt},
  };
  for (const auto& c : cases) {
    const Result result = run(c.subject, c.formula);
    // Failure cases only check for Exit; other error kinds fail the expectation.
    if (!c.product) {
      expect_exit(result, c.name);
      continue;
    }
    // The error is streamed so a wrongly failing case shows why.
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    // Products are compared with equal because results are freshly built nouns, not the table's
    // own.
    EXPECT_TRUE(equal(*result, *c.product)) << c.name;
  }
}

// Walks inc across both boundaries: 2^63 - 2 becomes 2^63 - 1, still direct; one more gives 2^63,
// indirect with one word; and 2^64 - 1 carries into a second word.
TEST_F(InterpreterTest, IncrementKeepsNormalForm) {
  const Atom top_direct = inc(context.stack, D(TWO_63 - 2));
  EXPECT_TRUE(top_direct.is_direct());
  const Atom first_indirect = inc(context.stack, top_direct);
  ASSERT_TRUE(first_indirect.is_indirect());
  EXPECT_EQ(first_indirect.size(), 1u);
  const Noun ones = big({ONES});
  const Atom two_words = inc(context.stack, ones.as_atom_unchecked());
  EXPECT_EQ(two_words.size(), 2u);
}

TEST_F(InterpreterTest, DecrementOf100Gives99) {
  // 100 tail calls of the decrement loop, ending with i = 99.
  const Result result = run(D(100), decrement_formula(decrement_battery()));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->raw(), 99u);
}

TEST_F(InterpreterTest, NonTailRecursionUnwindsItsFrames) {
  // [6 [5 [0 6] [0 7]] [1 0] [4 9 2 [0 2] [4 0 6] [0 7]]] counts down by
  // non-tail calls: one frame per level.
  const Noun recurse = T(9, 2, T(0, 2), T(4, 0, 6), 0, 7);
  // [6 [5 [0 6] [0 7]] [1 0] [4 recurse]]: if the counter at axis 6 equals the target at axis 7,
  // give 0; otherwise give one more than a call with the counter increased. The increment wraps
  // the call, so the call is not in tail position.
  const Noun arm = T(6, T(5, T(0, 6), 0, 7), T(1, 0), noun::Cell::new_(context.stack, D(4), recurse));
  // Counter 0 and target 10'000, so 10'000 nested levels each add one.
  const Noun core = T(arm, 0, 10'000);
  const uint64_t frame = context.stack.frame_offset();
  const Result result = run(core, T(9, 2, 0, 1));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->raw(), 10'000u);
  // Every pushed frame has been popped by the time the product returns.
  EXPECT_EQ(context.stack.frame_offset(), frame);
}

// Offsets seen by the jet at each call of the loop's arm.
struct LoopProbe {
  // Offsets need no reset: while calls is 0 the first observation only records them.
  static void reset() {
    calls = 0;
    moved = false;
  }
  static inline uint64_t calls = 0;
  static inline uint64_t stack_offset = 0;
  static inline uint64_t frame_offset = 0;
  static inline bool moved = false;

  // Runs as a jet on every call of a registered arm. From the second call on, any change in stack
  // or frame offset sets moved. Returning punt makes the interpreter run the arm as Nock, so the
  // loop's product is unaffected.
  static jets::JetResult observe(Context& context, Noun) {
    const auto& stack = context.stack;
    if (calls++ > 0 &&
        (stack.stack_offset() != stack_offset || stack.frame_offset() != frame_offset)) {
      moved = true;
    }
    stack_offset = stack.stack_offset();
    frame_offset = stack.frame_offset();
    return std::unexpected(jets::JetErr::punt());
  }
};

TEST_F(InterpreterTest, TailRecursiveLoopRunsInConstantStack) {
  LoopProbe::reset();
  const Noun battery = decrement_battery();
  // Registers the probe for this battery, so each turn of the loop passes through observe.
  context.warm = context.warm.with_entry(context.stack, battery, LoopProbe::observe, D(0), false);
  const Result result = run(D(1'000'000), decrement_formula(battery));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->raw(), 999'999u);
  // One call per value of i from 0 to 999'999.
  EXPECT_EQ(LoopProbe::calls, 1'000'000u);
  // A million turns with no change in offsets means each tail call reused its frame.
  EXPECT_FALSE(LoopProbe::moved);
}

TEST_F(InterpreterTest, HintsKeepTailPositionExceptMemoAndFast) {
  const struct {
    uint64_t tag;
    bool grows;
  } cases[] = {{0x6f6f66, false}, {0x746f7073, false}, {0x6f6d656d, true}, {0x74736166, true}};
  for (const auto& c : cases) {
    for (const bool dynamic : {false, true}) {
      // Each tag is tried as a static hint and as a dynamic hint whose clue is [1 0].
      const Noun hint = dynamic ? T(c.tag, T(1, 0)) : D(c.tag);
      // The hint wraps the whole battery, so every call of the arm passes through it.
      const Noun battery = T(11, hint, decrement_battery());
      // The battery differs per case, so the warm state is cleared before the new battery is
      // registered.
      context.warm = {};
      context.warm = context.warm.with_entry(context.stack, battery, LoopProbe::observe, D(0), false);
      LoopProbe::reset();
      const Result result = run(D(1000), decrement_formula(battery));
      ASSERT_TRUE(result);
      EXPECT_EQ(result->raw(), 999u);
      // The tags with grows true must push stack on each turn; the others must keep the tail call
      // in place.
      EXPECT_EQ(LoopProbe::moved, c.grows) << std::hex << c.tag << " dynamic " << dynamic;
    }
  }
}

TEST_F(InterpreterTest, FailureLeavesTheContextAsItFoundIt) {
  // This registration makes the warm root that the failing run must leave in place.
  context.warm = context.warm.with_entry(context.stack, T(0, 1), LoopProbe::observe, D(0), false);
  const Noun formula = T(13, 0);
  const auto& stack = context.stack;
  const uint64_t frame = stack.frame_offset();
  const uint64_t top = stack.stack_offset();
  const uint64_t alloc = stack.alloc_offset();
  // The root pointer is compared, so the warm state must be the same object, not merely an equal
  // one.
  const auto* warm = context.warm.root();
  expect_exit(run(D(0), formula), "op 13");
  EXPECT_EQ(stack.frame_offset(), frame);
  EXPECT_EQ(stack.stack_offset(), top);
  EXPECT_EQ(stack.alloc_offset(), alloc);
  // The cancel state must be back to not running after an error.
  EXPECT_EQ(context.cancel.running_status(), 0);
  EXPECT_EQ(context.warm.root(), warm);
}

TEST_F(InterpreterTest, MeanStackEntriesJoinTheTrace) {
  const Noun entry = T(0x746f7073, 1, 2);
  // Two locals; local 0 holds the mean stack as a list.
  context.stack.frame_push(2);
  mean_push(context.stack, entry);
  // Pushing onto the empty list in local 0 gives [entry 0].
  EXPECT_TRUE(equal(*reinterpret_cast<Noun*>(context.stack.local_pointer(0)), T(entry, 0)));
  EXPECT_TRUE(mean_pop(context.stack));
  // Popping succeeds once, then reports that the list is empty.
  EXPECT_FALSE(mean_pop(context.stack));
  context.stack.frame_pop();
}

TEST_F(InterpreterTest, OutOfStackSpaceFailsWithMemeAndRecovers) {
  // A small stack of its own, so the endless loop below exhausts its memory quickly.
  Context small(mem::NockStack(1 << 14, 0), nullptr);
  auto& stack = small.stack;
  // Nouns are built on small's own stack rather than through T, so they live in the memory this
  // run uses.
  const auto tuple = [&](std::initializer_list<Noun> nouns) { return noun::Cell::new_tuple(stack, nouns); };
  // [9 2 [0 2] [0 3] [0 3]]: loops forever, two new cells per turn.
  const Noun battery = tuple({D(9), D(2), tuple({D(0), D(2)}), tuple({D(0), D(3)}), D(0), D(3)});
  const Noun core = tuple({battery, D(0)});
  const Noun call = tuple({D(9), D(2), D(0), D(1)});
  const uint64_t frame = stack.frame_offset();
  const uint64_t alloc = stack.alloc_offset();
  // The tail call keeps frames flat, but each turn allocates two cells until allocation fails.
  const Result result = interpret(small, core, call);
  ASSERT_FALSE(result);
  // Running out of memory is non-deterministic, Meme with trace 0, unlike the deterministic Exit
  // of bad formulas.
  EXPECT_EQ(result.error(), Error::non_deterministic(Mote::Meme, D(0)));
  EXPECT_EQ(stack.frame_offset(), frame);
  EXPECT_EQ(stack.alloc_offset(), alloc);
  EXPECT_EQ(small.cancel.running_status(), 0);
  // The same context must still run code after the failure: [4 0 1] on 5 gives 6.
  const Result after = interpret(small, D(5), tuple({D(4), D(0), D(1)}));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->raw(), 6u);
}

}  // namespace
}  // namespace vm::interpreter
