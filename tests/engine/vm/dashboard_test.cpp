// The whole jet dashboard on a hand-assembled core tree: %fast hints register
// the cores, the hot row is joined with them into the warm state, and the jet
// replaces the gate's arm at Nock 9.
#include <gtest/gtest.h>

#include "engine/vm/dashboard_fixture.h"

namespace vm::testing {
namespace {

using interpreter::Error;
using interpreter::Mote;
using noun::D;
using noun::Noun;

// Formula [9 2 0 1] takes the arm at axis 2 of the gate itself and runs it with the gate as
// subject, which is the point where a jet can replace the arm.
class DashboardTest : public DashboardFixture {
 protected:
  interpreter::Result call(uint64_t sample) { return run(gate(sample), T(9, 2, 0, 1)); }
};

// With the tree registered, call(41) goes through the jet exactly once. A fresh gate with sample 7
// still maps to the hot path k138/one/two/inc, because the sample plays no part in matching.
TEST_F(DashboardTest, RegisteredRowReplacesTheArmAtNine) {
  register_tree();
  // Successful registration writes nothing through flog.
  EXPECT_TRUE(printed->flogs.empty());
  const auto product = call(41);
  ASSERT_TRUE(product);
  EXPECT_TRUE(equal(*product, D(42)));
  EXPECT_EQ(IncJet::calls, 1);
  Noun core = gate(7);
  EXPECT_TRUE(equal(*context.cold.matches(context.stack, core), inc_path()));
}

// The hot row is installed but no core is registered, so there is no match and the arm [4 0 6]
// runs as Nock; it still gives 41 + 1 = 42.
TEST_F(DashboardTest, WithoutTheTreeTheArmRunsAsNock) {
  context.hot = jets::hot::Hot::init(context.stack, INC_ROWS);
  const auto product = call(41);
  ASSERT_TRUE(product);
  EXPECT_TRUE(equal(*product, D(42)));
  EXPECT_EQ(IncJet::calls, 0);
}

// The stranger's root has payload 1 instead of 0, so its chain ends at an unregistered root and
// the jet is never called.
TEST_F(DashboardTest, GateUnderAnotherRootRunsAsNock) {
  register_tree();
  const Noun other_root = T(T(1, 42), 1);
  const Noun stranger = T(T(4, 0, 6), 41, T(T(1, 2), 0, T(T(1, 1), 0, other_root)));
  ASSERT_TRUE(run(stranger, T(9, 2, 0, 1)));
  EXPECT_EQ(IncJet::calls, 0);
}

// A test jet runs and its product is compared with the arm's product. The wrong variant gives 41 +
// 2 = 43 against 42, which surfaces as a Jest error.
TEST_F(DashboardTest, TestJetIsCheckedAgainstTheArm) {
  const struct {
    const char* name;
    bool wrong;
    interpreter::Result expected;
  } cases[] = {
      {"an agreeing test jet gives its product", false, D(42)},
      {"a wrong test jet gives Jest", true,
       std::unexpected(Error::non_deterministic(Mote::Jest, D(0)))},
  };
  // The path must be listed as a test jet before the tree is registered and run.
  make_inc_a_test_jet();
  register_tree();
  for (const auto& c : cases) {
    // calls and wrong are static members of IncJet, so each case resets them itself.
    IncJet::calls = 0;
    IncJet::wrong = c.wrong;
    const auto product = call(41);
    EXPECT_EQ(IncJet::calls, 1) << c.name;
    ASSERT_EQ(product.has_value(), c.expected.has_value()) << c.name;
    if (product) {
      EXPECT_TRUE(equal(*product, *c.expected)) << c.name;
    } else {
      EXPECT_EQ(product.error().kind(), c.expected.error().kind()) << c.name;
      EXPECT_EQ(product.error().mote(), Mote::Jest) << c.name;
    }
  }
}

// Nock 7 first runs the %fast hint, which registers one, and then runs [0 0] on the result; axis 0
// crashes. The cold and warm pointers must be unchanged afterwards, so the registration made
// during the failed run is discarded.
TEST_F(DashboardTest, RegistrationsOfAFailedEvaluationAreDropped) {
  context.hot = jets::hot::Hot::init(context.stack, INC_ROWS);
  ASSERT_TRUE(fast(root_chum(), T(1, 0), root));
  const auto* cold = context.cold.mem();
  const auto* warm = context.warm.root();
  // Registers "one", then crashes.
  const Noun clue = T(TERM_ONE, T(0, 7), 0);
  ASSERT_FALSE(run(D(0), T(7, T(11, T(TERM_FAST, 1, clue), 1, one), 0, 0)));
  EXPECT_EQ(context.cold.mem(), cold);
  EXPECT_EQ(context.warm.root(), warm);
  Noun core = one;
  EXPECT_FALSE(context.cold.matches(context.stack, core));
}

}  // namespace
}  // namespace vm::testing
