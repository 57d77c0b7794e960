// The cancel token's counter protocol and cancellation of running evaluations.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/vm/nock_fixture.h"
#include "engine/vm/recording_sink.h"
#include "vm/interpreter.h"
#include "vm/jets/util.h"
#include "vm/log.h"

namespace vm::interpreter {
namespace {

using jets::JetErr;
using jets::JetResult;
using noun::D;
using noun::Noun;

using vm::testing::RecordingSink;

// What the jets below saw of the counter.
struct Seen {
  static inline std::vector<int64_t> status;
  static inline std::vector<bool> cancelled;
};

// Cancels its own evaluation, then enters a nested one, which must fail.
JetResult cancel_then_nest(Context& context, Noun subject) {
  Seen::cancelled.push_back(context.cancel.cancel());
  Seen::status.push_back(context.cancel.running_status());
  Seen::cancelled.push_back(context.cancel.cancel());
  auto nested = interpret(context, subject, noun::Cell::new_(context.stack, D(1), D(0)));
  if (nested) return *nested;
  return std::unexpected(JetErr::fail(nested.error()));
}

JetResult cancel_inner(Context& context, Noun) {
  Seen::status.push_back(context.cancel.running_status());
  Seen::cancelled.push_back(context.cancel.cancel());
  Seen::status.push_back(context.cancel.running_status());
  return D(1);
}

// Runs the gate in its sample through a nested evaluation, then reports.
JetResult nest_gate(Context& context, Noun subject) {
  const auto gate = jets::util::slot(subject, 6);
  if (!gate) return std::unexpected(gate.error());
  auto product = jets::util::slam(context, *gate, D(0));
  Seen::status.push_back(context.cancel.running_status());
  return product;
}

// Enters a nested evaluation of [1 0] on every call, then runs its formula.
Noun constant_zero;
JetResult enter_nested(Context& context, Noun) {
  auto nested = interpret(context, D(0), constant_zero);
  if (!nested) return std::unexpected(JetErr::fail(nested.error()));
  return std::unexpected(JetErr::punt());
}

class InterpreterCancelTest : public testing::NockFixture {
 protected:
  InterpreterCancelTest() {
    Seen::status.clear();
    Seen::cancelled.clear();
  }
  // A gate [battery sample 0] whose arm is jetted by `jet`.
  Noun jetted_gate(jets::Jet jet, Noun battery, Noun sample = D(0)) {
    context.warm = context.warm.with_entry(context.stack, battery, jet, D(0), false);
    return T(battery, sample, 0);
  }
  Result call(Noun core) { return run(core, T(9, 2, 0, 1)); }
  void expect_runs_normally() {
    const Result result = run(D(4), T(4, 0, 1));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->raw(), 5u);
    EXPECT_EQ(context.cancel.running_status(), 0);
  }
};

TEST_F(InterpreterCancelTest, CancelWhileIdleChangesNothing) {
  RecordingSink sink;
  EXPECT_FALSE(context.cancel_token().cancel());
  EXPECT_EQ(context.cancel.running_status(), 0);
  EXPECT_EQ(sink.events(), std::vector<std::string>{"vm::interpreter nock cancellation: already idle"});
  expect_runs_normally();
}

TEST_F(InterpreterCancelTest, CancelInsideAnEvaluationFailsItsNextNestedEntry) {
  RecordingSink sink;
  const Result result = call(jetted_gate(cancel_then_nest, T(1, 7)));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), Error::non_deterministic(Mote::Intr, D(0)));
  EXPECT_EQ(Seen::cancelled, (std::vector<bool>{true, false}));
  EXPECT_EQ(Seen::status, std::vector<int64_t>{-1});
  EXPECT_EQ(sink.events(), (std::vector<std::string>{
                               "vm::interpreter Nock cancellation: cancelling",
                               "vm::interpreter nock cancellation: already cancelled",
                           }));
  expect_runs_normally();
}

TEST_F(InterpreterCancelTest, EachLeavingEvaluationStepsTowardZero) {
  const Noun inner = jetted_gate(cancel_inner, T(1, 8));
  const Result result = call(jetted_gate(nest_gate, T(1, 9), inner));
  ASSERT_TRUE(result) << result.error();
  // Inside the inner evaluation: 2, cancelled to -2; after it left: -1.
  EXPECT_EQ(Seen::status, (std::vector<int64_t>{2, -2, -1}));
  EXPECT_EQ(Seen::cancelled, std::vector<bool>{true});
  EXPECT_EQ(context.cancel.running_status(), 0);
  expect_runs_normally();
}

TEST_F(InterpreterCancelTest, CancelFromAnotherThreadStopsALoop) {
  constant_zero = T(1, 0);
  // [9 2 0 1] as its own arm: a loop without end whose every turn enters a
  // nested evaluation through the jet.
  const Noun battery = T(9, 2, 0, 1);
  const Noun core = jetted_gate(enter_nested, battery);
  const NockCancelToken token = context.cancel_token();
  std::thread canceller([token] {
    while (!token.cancel()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  const Result result = call(core);
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), Error::Kind::NonDeterministic);
  EXPECT_EQ(result.error().mote(), Mote::Intr);
  expect_runs_normally();
}

TEST_F(InterpreterCancelTest, TokenRendersItsCounter) {
  EXPECT_EQ(debug_string(context.cancel), "NockCancelToken { running_status: 0 }");
}

}  // namespace
}  // namespace vm::interpreter
