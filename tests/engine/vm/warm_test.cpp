/*
 * Tests `Warm`, a jet lookup built from cold state (registered batteries) and hot rows (path,
 * axis, jet), then queried by core and formula. `DashboardFixture` supplies the context, sample
 * gates and cold registration. Registration has to happen before `build`, because `Warm::init`
 * reads the cold state at that moment. `find` uses the core's head as the formula.
 */
#include "vm/jets/warm.h"

#include <gtest/gtest.h>

#include "engine/vm/dashboard_fixture.h"

namespace vm::jets::warm {
namespace {

using noun::D;
using noun::Noun;
using testing::IncJet;

// A second jet, so tests can tell which of two rows was chosen.
JetResult other_jet(interpreter::Context&, Noun) { return D(0); }

constexpr hot::HotPathElement ROOT_PATH[] = {hot::k138};
// Both rows share a path and an axis, and `other_jet` comes first.
constexpr hot::HotEntry TWO_JETS_ONE_PATH[] = {{testing::INC_PATH, 1, other_jet},
                                               {testing::INC_PATH, 1, IncJet::run}};

class WarmTest : public testing::DashboardFixture {
 protected:
  std::optional<FoundJet> find(const Warm& warm, Noun core) {
    Noun formula = core.as_cell_unchecked().head();
    return warm.find_jet(context.stack, core, formula);
  }
  Warm build(std::span<const hot::HotEntry> rows) {
    const hot::Hot hot = hot::Hot::init(context.stack, rows);
    return Warm::init(context.stack, context.cold, hot, context.test_jets);
  }
};

// No rows, rows with nothing registered in cold state, and a default-constructed `Warm` all find
// nothing.
TEST_F(WarmTest, NothingRegisteredFindsNothing) {
  for (std::span<const hot::HotEntry> rows : {std::span<const hot::HotEntry>(),
                                              std::span<const hot::HotEntry>(testing::INC_ROWS)}) {
    EXPECT_FALSE(find(build(rows), gate(1)));
  }
  EXPECT_FALSE(find(Warm(), gate(1)));
}

// The test flag comes from the state at build time, so `make_inc_a_test_jet` only shows after a
// rebuild.
TEST_F(WarmTest, RegisteredRowIsFoundWithItsPathAndTestFlag) {
  register_tree();
  const auto plain = find(build(testing::INC_ROWS), gate(3));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->jet, IncJet::run);
  EXPECT_FALSE(plain->test);
  EXPECT_TRUE(equal(plain->path, inc_path()));
  make_inc_a_test_jet();
  const auto test = find(build(testing::INC_ROWS), gate(3));
  ASSERT_TRUE(test);
  EXPECT_TRUE(test->test);
}

// A matching battery under a different root, and a different formula on the usual root, both miss.
TEST_F(WarmTest, CoresAndFormulasThatFindNothing) {
  register_tree();
  const Warm warm = build(testing::INC_ROWS);
  const Noun other_root = T(T(1, 42), 1);
  const struct {
    const char* name;
    Noun core;
  } cases[] = {
      {"the right battery under another root",
       T(T(4, 0, 6), 0, T(T(1, 2), 0, T(T(1, 1), 0, other_root)))},
      {"another formula", T(T(4, 0, 7), 0, two)},
  };
  for (const auto& c : cases) EXPECT_FALSE(find(warm, c.core)) << c.name;
}

// When two rows name the same path, the first row is the one found.
TEST_F(WarmTest, FirstRowOfAPathWins) {
  register_tree();
  const auto found = find(build(TWO_JETS_ONE_PATH), gate(3));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->jet, other_jet);
}

TEST_F(WarmTest, AxisWalkThroughAnAtomBatteryFilesNothing) {
  // A root link holds the whole root core, here the atom 7: axis 1 is the
  // atom itself, axis 2 walks into it.
  ASSERT_TRUE(context.cold.register_(context.stack, D(7), D(0), root_chum()));
  const struct {
    uint64_t axis;
    bool found;
  } cases[] = {{1, true}, {2, false}};
  for (const auto& c : cases) {
    const hot::HotEntry rows[] = {{ROOT_PATH, c.axis, IncJet::run}};
    Noun core = D(7);
    Noun formula = D(7);
    // Axis 1 names the atom core itself and is found. Axis 2 would have to walk into an atom, so
    // it files no jet.
    EXPECT_EQ(build(rows).find_jet(context.stack, core, formula).has_value(), c.found) << c.axis;
  }
}

// An entry added with `with_entry` has no batteries, so it matches by formula on any core and
// keeps the test flag that was passed.
TEST_F(WarmTest, WithEntryAppliesToEveryCore) {
  const Warm warm = Warm().with_entry(context.stack, T(4, 0, 6), IncJet::run, D(0), true);
  const auto found = find(warm, T(T(4, 0, 6), 1, 2));
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->test);
  EXPECT_EQ(found->batteries, nullptr);
}

// The table is built in a pushed frame, preserved, and the frame popped. Its root must now be in
// the outer frame, and lookups must still return the full path.
TEST_F(WarmTest, PreservedStateOutlivesItsFrame) {
  register_tree();
  context.stack.frame_push(0);
  Warm warm = build(testing::INC_ROWS);
  preserve(warm, context.stack);
  context.stack.frame_pop();
  EXPECT_TRUE(context.stack.is_in_frame(warm.root()));
  const auto found = find(warm, gate(3));
  ASSERT_TRUE(found);
  EXPECT_TRUE(equal(found->path, inc_path()));
}

}  // namespace
}  // namespace vm::jets::warm
