// Jets at Nock 9: replacement, Punt, failures, test jets, and the evaluation
// snapshot a failing evaluation restores.
#include <gtest/gtest.h>

#include "engine/vm/nock_fixture.h"
#include "vm/interpreter.h"
#include "vm/jets/util.h"

namespace vm::interpreter {
namespace {

using jets::JetErr;
using jets::JetResult;
using noun::D;
using noun::Noun;

// Test jets covering the outcomes a jet can have at Nock 9: a fixed product, a punt, a failure, a
// correct native form, and changes to warm state or the cache followed by success or failure.
JetResult answer_42(Context&, Noun) { return D(42); }
JetResult punt(Context&, Noun) { return std::unexpected(JetErr::punt()); }
JetResult bail_exit(Context&, Noun) { return std::unexpected(jets::BAIL_EXIT); }
// The native form of the gate's arm [4 0 6].
JetResult increment_sample(Context& context, Noun subject) {
  // Axis 6 of a gate is its sample; a missing or cell sample bails with exit, as the arm [4 0 6]
  // would crash.
  const auto sample = jets::util::slot(subject, 6);
  if (!sample || !sample->is_atom()) return std::unexpected(jets::BAIL_EXIT);
  return inc(context.stack, sample->as_atom_unchecked());
}
// Registers a warm entry, then fails or succeeds.
JetResult extend_warm_then_fail(Context& context, Noun subject) {
  // Registers a warm entry in the context and then fails, so a test can check that the failure
  // undoes the registration.
  context.warm = context.warm.with_entry(context.stack, subject, answer_42, D(0), false);
  return std::unexpected(jets::BAIL_EXIT);
}
JetResult extend_warm(Context& context, Noun) {
  const Noun formula = noun::Cell::new_(context.stack, D(1), D(77));
  context.warm = context.warm.with_entry(context.stack, formula, answer_42, D(0), false);
  return D(1);
}
// Adds a cache entry keyed on the subject, then fails; the failed evaluation must drop it again.
JetResult fill_cache_then_fail(Context& context, Noun subject) {
  Noun key = subject;
  context.cache = context.cache.insert(context.stack, &key, D(1));
  return std::unexpected(jets::BAIL_EXIT);
}

class InterpreterJetTest : public testing::NockFixture {
 protected:
  // A gate whose arm increments its sample: [[4 0 6] sample 0].
  Noun gate(uint64_t sample) { return T(battery, sample, 0); }
  // The test flag marks a test jet, whose product is compared with the formula's own result.
  void install(jets::Jet jet, bool test = false) {
    context.warm = context.warm.with_entry(context.stack, battery, jet, T(0x6b, 0), test);
  }
  // [9 2 0 1] runs the arm at axis 2 of the core against the whole core, which is where the jet is
  // consulted.
  Result call(uint64_t sample) { return run(gate(sample), T(9, 2, 0, 1)); }

  Noun battery = T(4, 0, 6);
};

// With sample 5 the unjetted arm gives 6; each case shows how the jet's outcome or its test
// comparison becomes the result.
TEST_F(InterpreterJetTest, JetOutcomesAtNine) {
  const struct {
    const char* name;
    jets::Jet jet;
    bool test;
    Result expected;
  } cases[] = {
      {"a jet replaces its arm", answer_42, false, D(42)},
      {"Punt runs the formula", punt, false, D(6)},
      {"Fail is the evaluation's failure", bail_exit, false,
       std::unexpected(Error::deterministic(Mote::Exit, D(0)))},
      {"a test jet that agrees gives its product", increment_sample, true, D(6)},
      {"a test jet that disagrees gives Jest", answer_42, true,
       std::unexpected(Error::non_deterministic(Mote::Jest, D(0)))},
  };
  for (const auto& c : cases) {
    // Clears the warm state so that each case runs with only its own jet installed.
    context.warm = {};
    install(c.jet, c.test);
    const Result result = call(5);
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
      EXPECT_EQ(result->raw(), c.expected->raw()) << c.name;
    } else {
      EXPECT_EQ(result.error(), c.expected.error()) << c.name;
    }
  }
}

// [2 [0 1] [0 2]] runs the battery against the gate through Nock 2, so the installed jet is passed
// over and the arm gives 6 rather than 42.
TEST_F(InterpreterJetTest, JetsAreNotConsultedAtNockTwo) {
  install(answer_42);
  const Result result = run(gate(5), T(2, T(0, 1), T(0, 2)));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->raw(), 6u);
}

// With battery [0 0] the formula itself crashes, and the test jet yields that Exit failure rather
// than Jest.
TEST_F(InterpreterJetTest, TestJetFailsWithItsFormulasFailure) {
  battery = T(0, 0);
  install(answer_42, true);
  const Result result = call(5);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), Error::deterministic(Mote::Exit, D(0)));
}

// After a failed call the warm root is the same pointer as before the call and the cache is empty
// again, whichever of the two jets made its change.
TEST_F(InterpreterJetTest, FailedEvaluationRestoresTheSnapshot) {
  for (jets::Jet jet : {extend_warm_then_fail, fill_cache_then_fail}) {
    context.warm = {};
    context.cache = {};
    install(jet);
    const auto* warm = context.warm.root();
    ASSERT_FALSE(call(5));
    EXPECT_EQ(context.warm.root(), warm);
    EXPECT_EQ(context.cache.root(), nullptr);
  }
}

// The pushed frame stands in for a caller's frame; after the call succeeds, the entry the jet
// registered lies in that frame and can still be found by its formula [1 77].
TEST_F(InterpreterJetTest, SucceedingEvaluationKeepsWhatItRegistered) {
  install(extend_warm);
  context.stack.frame_push(0);
  const Result result = call(5);
  ASSERT_TRUE(result);
  // The entry was made in the evaluation's frame and now lies in the caller's.
  EXPECT_TRUE(context.stack.is_in_frame(context.warm.root()));
  Noun core = D(0);
  Noun formula = T(1, 77);
  EXPECT_TRUE(context.warm.find_jet(context.stack, core, formula));
  context.stack.frame_pop();
}

}  // namespace
}  // namespace vm::interpreter
