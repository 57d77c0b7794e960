// Native re-entry into the interpreter is bounded: formulas that nest
// evaluations through hints, jets, scry handlers or test jets a million deep
// fail with %meme on a thread with the serf's 8 MiB stack instead of
// overflowing it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "engine/vm/nock_fixture.h"
#include "vm/interpreter.h"
#include "vm/interpreter/hints.h"
#include "vm/jets/nock.h"
#include "vm/jets/util.h"
#include "vm/site.h"

namespace vm::interpreter {
namespace {

using noun::D;
using noun::Noun;

constexpr uint64_t LEVELS = 1'000'000;
constexpr size_t SERF_STACK_BYTES = size_t{8} << 20;

// Runs `body` on a new thread with the serf's stack size.
void on_serf_stack(std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, SERF_STACK_BYTES);
  pthread_t thread;
  const auto run = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

jets::JetResult answer_42(Context&, Noun) { return D(42); }

// Calls its own gate again through the slam every gate-taking jet uses.
jets::JetResult slam_self(Context& context, Noun subject) {
  return jets::util::slam(context, subject, D(0));
}

// Calls its own gate again through a call site, which calls a jetted gate's
// jet natively.
jets::JetResult site_slam_self(Context& context, Noun subject) {
  Noun gate = subject;
  const auto site = site::Site::new_(context, gate);
  if (!site) return std::unexpected(site.error());
  return site::site_slam(context, *site, D(0));
}

class InterpreterNestingTest : public testing::NockFixture {
 protected:
  // Runs subject and formula on the serf's stack: the evaluation must fail
  // with %meme and leave the context usable.
  void expect_meme(Noun subject, Noun formula) {
    on_serf_stack([&] {
      const Result result = run(subject, formula);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind(), Error::Kind::NonDeterministic);
      EXPECT_EQ(result.error().mote(), Mote::Meme);
    });
    EXPECT_EQ(context.nesting, 0u);
    const Result after = run(D(0), T(4, 1, 41));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->raw(), 42u);
  }
  void install(Noun battery, jets::Jet jet, bool test = false) {
    context.warm = context.warm.with_entry(context.stack, battery, jet, D(0), test);
  }
};

TEST_F(InterpreterNestingTest, NestedBoutHintsFailWithMeme) {
  Noun formula = T(1, 0);
  for (uint64_t level = 0; level < LEVELS; ++level) formula = T(11, hints::TAG_BOUT, formula);
  expect_meme(D(0), formula);
}

TEST_F(InterpreterNestingTest, ScryHandlersThatScryFailWithMeme) {
  // Each handler's own scry goes to the next handler out.
  const Noun handler = T(T(12, T(1, 1), T(1, 2)), 0, 0);
  Noun handlers = D(0);
  for (uint64_t level = 0; level < LEVELS; ++level) handlers = T(handler, handlers);
  context.scry_stack = handlers;
  expect_meme(D(0), T(12, T(1, 1), T(1, 2)));
}

TEST_F(InterpreterNestingTest, JetsThatSlamTheirGateFailWithMeme) {
  for (const jets::Jet jet : {slam_self, site_slam_self}) {
    const Noun battery = T(1, 7);
    context.warm = {};
    install(battery, jet);
    expect_meme(T(battery, 0, 0), T(9, 2, 0, 1));
  }
}

// The computation [S F] rebuilds from S = [battery F] the mink gate
// [battery [[S F] 0] 0] and calls it, so every mink runs another.
TEST_F(InterpreterNestingTest, MinkOfMinkFailsWithMeme) {
  const Noun battery = T(1, 7);
  install(battery, jets::nock::jet_mink);
  const Noun gate = T(T(0, 2), T(T(T(0, 1), T(0, 3)), T(1, 0)), T(1, 0));
  const Noun formula = T(9, 2, gate);
  expect_meme(T(battery, formula), formula);
}

// A test jet's arm that calls itself: each comparison evaluates the arm,
// which meets the test jet again.
TEST_F(InterpreterNestingTest, TestJetComparisonsFailWithMeme) {
  const Noun battery = T(9, 2, 0, 1);
  install(battery, answer_42, true);
  expect_meme(T(battery, 0, 0), T(9, 2, 0, 1));
}

}  // namespace
}  // namespace vm::interpreter
