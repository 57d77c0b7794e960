/*
 * Exercises the cold jet state, which records each registered core under one or more paths and
 * maps a core back to its path. A root core is registered with parent axis 0 and its chum, giving
 * the path [chum 0]. A child names its parent by an axis into its own core, and its path is its
 * chum in front of each of the parent's paths. Registration answers true for a new entry, false
 * for one already known, or a RegisterError. Further tests check rebuilding from the three tries,
 * survival across a popped frame, and the panics on malformed chains and lists.
 */
#include "vm/jets/cold.h"

#include <gtest/gtest.h>

#include "engine/vm/dashboard_fixture.h"

namespace vm::jets::cold {
namespace {

using noun::D;
using noun::Noun;
using Registered = std::expected<bool, RegisterError>;

// Uses the root, one and two cores from DashboardFixture, whose payloads point at the core above
// through axis 7.
class ColdTest : public testing::DashboardFixture {
 protected:
  // The parent axis is passed as a direct atom; the expected<bool> keeps all three outcomes: true,
  // false or the error.
  Registered reg(Noun core, uint64_t parent_axis, Noun chum) {
    return cold.register_(context.stack, core, D(parent_axis), chum);
  }
  // For chums that are small atoms, such as the TERM constants.
  Registered reg(Noun core, uint64_t parent_axis, uint64_t chum) {
    return reg(core, parent_axis, D(chum));
  }
  // Gives the registered path of the core, or an empty optional when no chain of batteries reaches
  // a registered root.
  std::optional<Noun> path_of(Noun core) { return cold.matches(context.stack, core); }

  // Base classes are built before members, so context.stack already exists when this Cold is made.
  Cold cold = Cold::new_(context.stack);
};

// All rows share one Cold and run in order, so each row sees what the rows above registered. For
// example, "a grandchild" succeeds only because "a child of the root" registered one after the
// earlier ParentNotFound row was rejected.
TEST_F(ColdTest, RegistrationOutcomes) {
  const struct {
    const char* name;
    Noun core;
    uint64_t parent_axis;
    Noun chum;
    Registered expected;
  } cases[] = {
      {"a new root", root, 0, root_chum(), true},
      {"the same root again", root, 0, root_chum(), false},
      {"the same root under another name", root, 0, D(0x72), true},
      {"a child whose parent is unregistered", two, 7, D(testing::TERM_TWO),
       std::unexpected(RegisterError::ParentNotFound)},
      {"a child of the root", one, 7, D(testing::TERM_ONE), true},
      {"the same child again", one, 7, D(testing::TERM_ONE), false},
      {"a grandchild", two, 7, D(testing::TERM_TWO), true},
      {"an atom core", D(5), 3, D(testing::TERM_ONE), std::unexpected(RegisterError::BadClue)},
      {"a parent axis past the core", one, 30, D(testing::TERM_ONE),
       std::unexpected(RegisterError::BadClue)},
      {"a parent without a battery", T(T(1, 1), 0, 5), 7, D(testing::TERM_ONE),
       std::unexpected(RegisterError::BadClue)},
  };
  // For "a parent axis past the core", axis 30 of one = [[1 1] 0 [[1 42] 0]] would be the head of
  // axis 15, which is the atom 0, so the clue is rejected.
  for (const auto& c : cases) {
    EXPECT_EQ(cold.register_(context.stack, c.core, D(c.parent_axis), c.chum), c.expected)
        << c.name;
  }
}

// The paths build up as root [chum 0], then one [%one chum 0], then two [%two %one chum 0].
TEST_F(ColdTest, ChildPathIsItsChumInFrontOfItsParentsPath) {
  ASSERT_TRUE(reg(root, 0, root_chum()));
  ASSERT_TRUE(reg(one, 7, testing::TERM_ONE));
  ASSERT_TRUE(reg(two, 7, testing::TERM_TWO));
  const Noun root_path = T(root_chum(), 0);
  EXPECT_TRUE(equal(*path_of(two), T(testing::TERM_TWO, testing::TERM_ONE, root_path)));
  // This core has payload head 9 rather than 0 and still gets one's path: matching uses the
  // battery and the parent at axis 7, not axis 6.
  EXPECT_TRUE(equal(*path_of(T(T(1, 1), 9, root)), T(testing::TERM_ONE, root_path)));
}

TEST_F(ColdTest, CoresThatDoNotMatch) {
  ASSERT_TRUE(reg(root, 0, root_chum()));
  ASSERT_TRUE(reg(one, 7, testing::TERM_ONE));
  const struct {
    const char* name;
    Noun core;
  } cases[] = {
      {"an atom", D(5)},
      {"an unregistered battery", T(T(1, 3), 0, root)},
      {"the registered battery under another root", T(T(1, 1), 0, T(T(1, 42), 1))},
      {"a root core (found only through its own paths)", root},
  };
  // In the "another root" row the root differs only in its payload (1 instead of 0), and that is
  // enough for the core to fail to match.
  for (const auto& c : cases) EXPECT_FALSE(path_of(c.core)) << c.name;
}

// The root is registered under two chums, so registering one once must file it under both of the
// root's paths.
TEST_F(ColdTest, ChildRegistersUnderEveryPathOfItsParent) {
  ASSERT_TRUE(reg(root, 0, root_chum()));
  ASSERT_TRUE(reg(root, 0, D(0x72)));
  ASSERT_TRUE(reg(one, 7, testing::TERM_ONE));
  for (Noun root_name : {root_chum(), Noun(D(0x72))}) {
    // chains looks up the batteries filed under a path noun; each name gives exactly one entry,
    // whose parent link holds the whole root core as its battery.
    const BatteriesList chains = cold.chains(context.stack, T(testing::TERM_ONE, root_name, 0));
    ASSERT_NE(chains.head, nullptr) << noun::debug_string(root_name);
    EXPECT_EQ(chains.head->next, nullptr);
    EXPECT_TRUE(equal(chains.head->value->parent_batteries->battery, root));
  }
}

// A default-constructed Cold has no tries, yet matching and chain lookup still answer "nothing"
// and do not fail.
TEST_F(ColdTest, EmptyStateMatchesNothing) {
  Cold empty;
  Noun core = one;
  EXPECT_FALSE(empty.matches(context.stack, core));
  EXPECT_EQ(empty.chains(context.stack, T(testing::TERM_ONE, 0)).head, nullptr);
}

// Copies every pair out of the three tries and rebuilds from them alone; a correct match plus a
// false on re-registration shows all three indexes came back.
TEST_F(ColdTest, FromVecsRestoresTheIndexes) {
  ASSERT_TRUE(reg(root, 0, root_chum()));
  ASSERT_TRUE(reg(one, 7, testing::TERM_ONE));
  std::vector<std::pair<Noun, NounList>> batteries;
  std::vector<std::pair<Noun, NounList>> roots;
  std::vector<std::pair<Noun, BatteriesList>> paths;
  // Generic, so one walk serves all three tries; it visits them leaf by leaf and copies each
  // key/value pair.
  const auto collect = [](auto trie, auto& into) {
    hamt::HamtIter iter(trie);
    while (const auto leaf = iter.next()) {
      for (const auto& pair : *leaf) into.emplace_back(pair.key, pair.value);
    }
  };
  collect(cold.mem()->battery_to_paths, batteries);
  collect(cold.mem()->root_to_paths, roots);
  collect(cold.mem()->path_to_batteries, paths);
  Cold restored = Cold::from_vecs(context.stack, batteries, roots, paths);
  // Sample 3 instead of 0; this is the same battery and parent, so it gets the same path.
  Noun core = T(T(1, 1), 3, root);
  EXPECT_TRUE(equal(*restored.matches(context.stack, core), T(testing::TERM_ONE, root_chum(), 0)));
  EXPECT_EQ(restored.register_(context.stack, one, D(7), D(testing::TERM_ONE)), Registered(false));
}

// The child and its registration are allocated inside a pushed frame. preserve must copy the
// Cold's memory down before frame_pop, which is why mem() is in the current frame afterwards.
TEST_F(ColdTest, PreservedStateOutlivesItsFrame) {
  ASSERT_TRUE(reg(root, 0, root_chum()));
  context.stack.frame_push(0);
  const Noun child = T(T(1, 1), 0, root);
  ASSERT_TRUE(reg(child, 7, testing::TERM_ONE));
  preserve(cold, context.stack);
  context.stack.frame_pop();
  EXPECT_TRUE(context.stack.is_in_frame(cold.mem()));
  // one is a separately built noun of the same shape as child, so the lookup succeeds by equality,
  // not by pointer identity.
  EXPECT_TRUE(equal(*path_of(one), T(testing::TERM_ONE, root_chum(), 0)));
  EXPECT_EQ(reg(one, 7, testing::TERM_ONE), Registered(false));
}

// Chains are built by hand on the C++ stack: after_root is two links that both hold root, and
// rootless is a single link with battery [1 1] and parent axis 7 that never reaches a root link.
TEST_F(ColdTest, BrokenChainsAndListsAreFatal) {
  Batteries root_link{root, D(0), nullptr};
  Batteries after_root{root, D(0), &root_link};
  Batteries rootless{T(1, 1), D(7), nullptr};
  // Returns the panic's text, or "no panic" when the action returns normally.
  const auto message = [](auto action) -> std::string {
    try {
      action();
    } catch (const Panic& panic) {
      return panic.message();
    }
    return "no panic";
  };
  EXPECT_EQ(message([&] { after_root.matches(context.stack, root); }),
            "cold: core matched to root, but more data remains in path");
  EXPECT_EQ(message([&] { rootless.matches(context.stack, one); }),
            "cold: core matched exactly, but never matched root");
  // [1 2 3] ends in 3 rather than 0, so iterating past 2 panics.
  EXPECT_EQ(message([&] {
              NounListIterator items(T(1, 2, 3));
              while (items.next()) {
              }
            }),
            "Improper list terminator: 3");
}

// [4 5 0] gives 4, then 5, then nothing once the 0 terminator is reached.
TEST_F(ColdTest, ListIteratorGivesItemsInOrder) {
  NounListIterator items(T(4, 5, 0));
  EXPECT_EQ(items.next()->raw(), 4u);
  EXPECT_EQ(items.next()->raw(), 5u);
  EXPECT_FALSE(items.next());
}

}  // namespace
}  // namespace vm::jets::cold
