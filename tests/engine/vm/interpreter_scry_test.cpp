// Nock 12: asking the innermost scry handler, and how its answers map.
#include <gtest/gtest.h>

#include "engine/vm/nock_fixture.h"
#include "vm/interpreter.h"

namespace vm::interpreter {
namespace {

using noun::D;
using noun::Noun;

// Tag at the head of the one trace entry expected when a handler answers a cell whose tail is an
// atom; the test only compares it.
constexpr uint64_t HUNK = 0x6b6e7568;

class InterpreterScryTest : public testing::NockFixture {
 protected:
  // A handler gate whose arm is `battery`: [battery sample context].
  Noun handler(Noun battery) { return T(battery, 0, 0); }
  // Nock 12 on subject 0 with both reference and path quoted, so the handler list alone decides
  // the outcome.
  Result scry() { return run(D(0), T(12, T(1, reference), T(1, path))); }

  Noun reference = D(7);
  Noun path = T(0x61, 0);
};

TEST_F(InterpreterScryTest, HandlerAnswersMapToOutcomes) {
  // A one-item trace list, [[HUNK reference path] 0], naming what was asked.
  const Noun hunk_trace = T(T(HUNK, reference, path), 0);
  const struct {
    const char* name;
    Noun handlers;
    Result expected;
  } cases[] = {
      {"no handler exits", D(0), std::unexpected(Error::deterministic(Mote::Exit, D(0)))},
      {"a handler that is not a gate exits", T(5, 0),
       std::unexpected(Error::deterministic(Mote::Exit, D(0)))},
      {"[0 [0 v]] gives v", T(handler(T(1, 0, 0, 42)), 0), D(42)},
      {"0 is blocked on the path", T(handler(T(1, 0)), 0), std::unexpected(Error::scry_blocked(path))},
      {"another atom crashes", T(handler(T(1, 5)), 0), std::unexpected(Error::scry_crashed(D(0)))},
      {"[x atom] crashes with a %hunk entry", T(handler(T(1, 0, 0)), 0),
       std::unexpected(Error::scry_crashed(hunk_trace))},
      {"a crashing handler crashes the scry", T(handler(T(0, 0)), 0),
       std::unexpected(Error::scry_crashed(D(0)))},
      {"a handler's own scry goes to the next handler out",
       T(handler(T(T(1, 0), T(1, 0), T(12, T(1, 1), T(1, 2)))), handler(T(1, 0, 0, 9)), 0), D(9)},
      {"a blocked scry inside a handler fails",
       T(handler(T(12, T(1, 1), T(1, 2))), handler(T(1, 0)), 0),
       std::unexpected(Error::non_deterministic(Mote::Fail, D(0)))},
      {"a handler's scry with no next handler crashes", T(handler(T(12, T(1, 1), T(1, 2))), 0),
       std::unexpected(Error::scry_crashed(D(0)))},
  };
  for (const auto& c : cases) {
    // The head of the list is asked first; the nested cases show that a scry inside a handler goes
    // to the next item.
    context.scry_stack = c.handlers;
    const Result result = scry();
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
      EXPECT_EQ(result->raw(), c.expected->raw()) << c.name;
      // A successful scry must leave the very list that was installed, including when a handler
      // scried the next handler out on the way.
      EXPECT_TRUE(context.scry_stack.is_same(c.handlers)) << c.name;
      continue;
    }
    // Errors are compared by kind, mote and trace noun, the noun structurally through equal.
    EXPECT_EQ(result.error().kind(), c.expected.error().kind()) << c.name;
    EXPECT_EQ(result.error().mote(), c.expected.error().mote()) << c.name;
    EXPECT_TRUE(equal(result.error().noun(), c.expected.error().noun())) << c.name;
  }
}

}  // namespace
}  // namespace vm::interpreter
