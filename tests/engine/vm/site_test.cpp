/*
 * Tests Site construction and slamming. Site::new_ builds a site from a gate and either keeps a
 * jet for it or not, and site_slam runs that jet or the arm on a new sample. The cases cover
 * whether a jet is kept, how jet outcomes (product, punt, test-jet mismatch) come back, and the
 * errors for a failing arm or a malformed gate. site_of expects construction to succeed, and
 * expect_product asserts a value before comparing it.
 */
#include "vm/site.h"

#include <gtest/gtest.h>

#include "engine/vm/dashboard_fixture.h"

namespace vm::site {
namespace {

using interpreter::Error;
using interpreter::Mote;
using jets::JetErr;
using jets::JetResult;
using noun::D;
using noun::Noun;
using testing::IncJet;

// A jet that always declines, so site_slam's handling of a Punt error can be checked.
JetResult punt(interpreter::Context&, Noun) { return std::unexpected(JetErr::punt()); }

class SiteTest : public testing::DashboardFixture {
 protected:
  Site site_of(Noun gate) {
    auto site = Site::new_(context, gate);
    // A failed construction is reported here, but the dereference below still runs, so callers
    // must only pass well-formed gates.
    EXPECT_TRUE(site);
    return *site;
  }
  void expect_product(const JetResult& result, Noun expected) {
    ASSERT_TRUE(result);
    EXPECT_TRUE(equal(*result, expected));
  }
};

TEST_F(SiteTest, WithoutAJetTheArmRunsForEverySample) {
  // A gate that conses its sample with its context: [[0 6] 0 7].
  const Noun gate = T(T(T(0, 6), 0, 7), 0, 99);
  const Site site = site_of(gate);
  EXPECT_FALSE(site.jet);
  for (uint64_t sample : {0u, 1u, 77u}) {
    const Noun with_sample = T(T(T(0, 6), 0, 7), sample, 99);
    // Formula [9 2 0 1] pulls the arm at axis 2 of the core and runs it, so the expected value is
    // what plain Nock gives on the gate with its sample slot set.
    const auto expected = run(with_sample, T(9, 2, 0, 1));
    ASSERT_TRUE(expected);
    expect_product(site_slam(context, site, D(sample)), *expected);
  }
}

TEST_F(SiteTest, RegisteredGateKeepsItsJet) {
  register_tree();
  const Site site = site_of(gate(0));
  ASSERT_TRUE(site.jet);
  EXPECT_TRUE(equal(site.path, inc_path()));
  for (uint64_t sample : {4u, 9u}) {
    expect_product(site_slam(context, site, D(sample)), D(sample + 1));
  }
  // Two samples give two jet calls, showing the jet ran instead of the arm.
  EXPECT_EQ(IncJet::calls, 2);
}

TEST_F(SiteTest, ChainsThatLookAtTheSampleKeepNoJet) {
  // Registered as a root, the gate's whole core (sample included) is its chain,
  // and the row's axis 2 inside that core is the arm.
  const Noun gate = T(T(4, 0, 6), 1, 2);
  ASSERT_TRUE(context.cold.register_(context.stack, gate, D(0), D(testing::TERM_INC)));
  constexpr jets::hot::HotPathElement path[] = {"inc"};
  const jets::hot::HotEntry rows[] = {{path, 2, IncJet::run}};
  context.hot = jets::hot::Hot::init(context.stack, rows);
  context.warm =
      jets::warm::Warm::init(context.stack, context.cold, context.hot, context.test_jets);
  Noun probe = gate;
  Noun formula = T(4, 0, 6);
  // Warm does find a jet when probed with the whole core and the increment formula.
  ASSERT_TRUE(context.warm.find_jet(context.stack, probe, formula));
  const Site site = site_of(gate);
  // Even so, the site keeps no jet, because the registered chain includes the sample, which
  // changes on each slam. The path stays 0 and the arm gives 5+1=6 with no jet call.
  EXPECT_FALSE(site.jet);
  EXPECT_TRUE(equal(site.path, D(0)));
  expect_product(site_slam(context, site, D(5)), D(6));
  EXPECT_EQ(IncJet::calls, 0);
}

TEST_F(SiteTest, KeptJetOutcomes) {
  const struct {
    const char* name;
    jets::Jet jet;
    bool test;
    bool wrong;
    JetResult expected;
  } cases[] = {
      {"a product", IncJet::run, false, false, D(6)},
      {"a wrong product unchecked", IncJet::run, false, true, D(7)},
      {"a Punt is handed back", punt, false, false, std::unexpected(JetErr::punt())},
      {"an agreeing test jet", IncJet::run, true, false, D(6)},
      {"a wrong test jet gives Jest", IncJet::run, true, true,
       std::unexpected(JetErr::fail(Error::non_deterministic(Mote::Jest, D(0))))},
  };
  for (const auto& c : cases) {
    // Each case replaces warm with a single entry for the increment formula [4 0 6]; c.test turns
    // on test-jet mode, which checks the jet against the arm.
    context.warm = jets::warm::Warm().with_entry(context.stack, T(4, 0, 6), c.jet, D(0), c.test);
    // With wrong set, IncJet gives 7 for sample 5. Without test mode that value is returned as is;
    // with it, the mismatch becomes a non-deterministic Jest failure.
    IncJet::wrong = c.wrong;
    const Site site = site_of(T(T(4, 0, 6), 0, 0));
    ASSERT_TRUE(site.jet) << c.name;
    const JetResult result = site_slam(context, site, D(5));
    // Success or failure must match first, so the value or the error is only compared when both
    // sides agree.
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
      EXPECT_TRUE(equal(*result, *c.expected)) << c.name;
    } else {
      EXPECT_EQ(result.error(), c.expected.error()) << c.name;
    }
  }
}

TEST_F(SiteTest, FailingArmIsAFail) {
  // The arm is formula [0 0], and axis 0 fails, so the slam gives a deterministic Exit wrapped as
  // a fail.
  const Site site = site_of(T(T(0, 0), 0, 0));
  const JetResult result = site_slam(context, site, D(5));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), JetErr::fail(Error::deterministic(Mote::Exit, D(0))));
}

TEST_F(SiteTest, GateWithoutBatteryOrContextHasNoSite) {
  // An atom, and a cell of two atoms, both give BAIL_EXIT instead of a site.
  for (Noun gate : {Noun(D(5)), T(1, 2)}) {
    EXPECT_EQ(Site::new_(context, gate), std::unexpected(jets::BAIL_EXIT));
  }
}

}  // namespace
}  // namespace vm::site
