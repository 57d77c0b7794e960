#include "vm/jets/hot_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "engine/vm/dashboard_fixture.h"
#include "engine/vm/jets/standard_core_fixture.h"
#include "engine/vm/nock_fixture.h"
#include "vm/jets/util.h"

namespace vm::jets::hot_table {
namespace {

using hot::HotPathElement;

// The path after its first element, as "one two weld".
std::string arm_names(const hot::HotEntry& row) {
  std::string names;
  for (const HotPathElement& element : row.path.subspan(1)) {
    if (!names.empty()) names += ' ';
    names += element.is_pair() ? "<pair>" : std::string(element.name_text());
  }
  return names;
}

TEST(StandardHotTableTest, EveryRowStartsAtK138WithAxisOne) {
  for (const auto& row : STANDARD_HOT_TABLE) {
    ASSERT_GE(row.path.size(), 3u) << arm_names(row);
    const HotPathElement& root = row.path.front();
    EXPECT_TRUE(root.is_pair());
    EXPECT_EQ(root.pair_name(), 0x6bu);
    EXPECT_EQ(root.pair_version(), 138u);
    EXPECT_EQ(row.axis, 1u);
    EXPECT_NE(row.jet, nullptr);
  }
}

TEST(StandardHotTableTest, NoTwoRowsShareAPath) {
  std::set<std::string> paths;
  for (const auto& row : STANDARD_HOT_TABLE) EXPECT_TRUE(paths.insert(arm_names(row)).second) << arm_names(row);
}

// Each group of rows opens with the arm named here, in this order.
TEST(StandardHotTableTest, GroupsComeInTheirOrder) {
  const char* const openers[] = {
      "one add",
      "one cap",
      "one two flop",
      "one two bex",
      "one two mug",
      "one two dor",
      "one two cue",
      "one two tri shas",
      "one two tri sha sha1",
      "one two tri qua trip",
      "one two tri qua bend fun",
      "one two tri qua pfix",
      "one two tri qua cold fun",
      "one two tri qua scow",
      "one two tri qua mink",
      "one two tri qua pen ut crop",
      "one two tri qua pen ut nest nest-in nest-dext",
      "one two tri qua pen ut rest",
      "one two tri qua pen hex coed ed puck",
      "one two tri qua pen hex aes siva en",
      "one two tri qua pen hex aes sivb en",
      "one two tri qua pen hex aes sivc en",
      "one two levy",
      "one two reap",
  };
  const auto row_of = [](std::string_view names) {
    const auto found = std::ranges::find_if(STANDARD_HOT_TABLE, [&](const auto& row) { return arm_names(row) == names; });
    return static_cast<size_t>(found - STANDARD_HOT_TABLE.begin());
  };
  EXPECT_EQ(row_of(openers[0]), 0u);
  for (size_t i = 1; i < std::size(openers); ++i) {
    EXPECT_LT(row_of(openers[i - 1]), row_of(openers[i])) << openers[i];
    EXPECT_LT(row_of(openers[i]), STANDARD_ROW_COUNT) << openers[i];
  }
}

class StandardHotTableJetTest : public testing::NockFixture {};

TEST_F(StandardHotTableJetTest, TheTableBuildsAHotState) {
  const auto hot = hot::Hot::init(context.stack, STANDARD_HOT_TABLE);
  size_t rows = 0;
  for (const hot::HotNode* node = hot.head; node != nullptr; node = node->next) ++rows;
  EXPECT_EQ(rows, STANDARD_ROW_COUNT);
  // Last row first: reap under two, one and the root.
  EXPECT_TRUE(equal(hot.head->path, T(0x70616572, 0x6f7774, 0x656e6f, T(0x6b, 138), 0)));
}

class StandardHotTableDashboardTest : public testing::DashboardFixture {};

// Every row's path, registered as a chain of cores under the root, leads the
// warm state to that row's jet at the arm's formula.
TEST_F(StandardHotTableDashboardTest, EveryPathResolvesToItsJet) {
  context.hot = hot::Hot::init(context.stack, STANDARD_HOT_TABLE);
  ASSERT_TRUE(fast(root_chum(), T(1, 0), root));
  for (const auto& row : STANDARD_HOT_TABLE) {
    noun::Noun core = root;
    noun::Noun battery = T(1, 0);
    for (const HotPathElement& element : row.path.subspan(1)) {
      const std::string_view name = element.name_text();
      const auto bytes = std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size());
      const noun::Noun chum = noun::Atom::from_le_bytes(context.stack, bytes);
      battery = T(1, chum, battery);
      core = T(battery, 0, core);
      ASSERT_TRUE(fast(chum, T(0, 7), core)) << arm_names(row);
    }
    noun::Noun formula = battery;
    const auto found = context.warm.find_jet(context.stack, core, formula);
    ASSERT_TRUE(found) << arm_names(row);
    EXPECT_EQ(found->jet, row.jet) << arm_names(row);
  }
}

// A kernel-like tree registered as k138/one/two/tri with a shax gate whose own
// formula gives 0: at Nock 9 the standard row's jet answers instead.
TEST_F(StandardHotTableDashboardTest, ShaxJetReplacesItsArmAtNockNine) {
  constexpr uint64_t TERM_TRI = 0x697274;
  constexpr uint64_t TERM_SHAX = 0x78616873;
  context.hot = hot::Hot::init(context.stack, STANDARD_HOT_TABLE);
  const noun::Noun tri = T(T(1, 3), 0, two);
  const auto shax_gate = [&](uint64_t sample) { return T(T(1, 0), sample, tri); };
  ASSERT_TRUE(fast(root_chum(), T(1, 0), root));
  ASSERT_TRUE(fast(noun::D(testing::TERM_ONE), T(0, 7), one));
  ASSERT_TRUE(fast(noun::D(testing::TERM_TWO), T(0, 7), two));
  ASSERT_TRUE(fast(noun::D(TERM_TRI), T(0, 7), tri));
  ASSERT_TRUE(fast(noun::D(TERM_SHAX), T(0, 7), shax_gate(0)));

  const auto digest = run(shax_gate(0x636261), T(9, 2, 0, 1));
  ASSERT_TRUE(digest) << debug_string(digest.error());
  // SHA-256 of "abc", read little-endian.
  EXPECT_TRUE(equal(*digest, big({0xeacf018fbf1678ba, 0x2322ae5dde404141, 0x9c7a1796a36103b0,
                                  0xad1500f261ff10b4})));
}

class StandardCoreTest : public testing::StandardCoreFixture {};

// A gate made under the standard cores is answered by its row's jet; a jet
// that declines (scow for %ux) leaves the arm's own formula to answer.
TEST_F(StandardCoreTest, ArmsAnswerThroughTheStandardTable) {
  constexpr uint64_t AURA_UD = 0x6475;
  constexpr uint64_t AURA_UX = 0x7875;
  register_cores();
  const struct {
    noun::Noun parent;
    std::string_view arm;
    noun::Noun sample;
    noun::Noun expected;
  } cases[] = {
      {one, "add", T(2, 3), noun::D(5)},
      {one, "peg", T(3, 6), noun::D(14)},
      {two, "mug", noun::D(1), noun::D(0x715c2a60)},
      {two, "gor", T(1, 0), noun::D(0)},
      {two, "jam", T(1, 2), noun::D(4657)},
      {qua, "scow", T(AURA_UD, 1000), noun::tape(context.stack, "1.000")},
      {qua, "scow", T(AURA_UX, 10), noun::D(FORMULA_PRODUCT)},
  };
  for (const auto& c : cases) {
    const auto product = call_arm(c.parent, c.arm, c.sample);
    ASSERT_TRUE(product) << c.arm;
    EXPECT_TRUE(equal(*product, c.expected)) << c.arm;
  }
}

// Gates registered below `two` under the standard table, each the context of
// the next, so that a standard row's path names the last one. Each battery is
// the constant formula of its own path, a product the jets never give.
class StandardRowTest : public testing::DashboardFixture {
 protected:
  StandardRowTest() { context.hot = hot::Hot::init(context.stack, STANDARD_HOT_TABLE); }

  // The innermost gate of the chain `names` with `sample` in place.
  noun::Noun jetted_gate(std::initializer_list<std::string_view> names, noun::Noun sample) {
    EXPECT_TRUE(fast(root_chum(), T(1, 0), root));
    EXPECT_TRUE(fast(noun::D(testing::TERM_ONE), T(0, 7), one));
    EXPECT_TRUE(fast(noun::D(testing::TERM_TWO), T(0, 7), two));
    noun::Noun parent = two;
    noun::Noun battery = T(1, 0);
    for (const std::string_view name : names) {
      const auto bytes = std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size());
      const noun::Noun chum = noun::Atom::from_le_bytes(context.stack, bytes);
      battery = T(1, chum, battery);
      const noun::Noun core = T(battery, 0, parent);
      EXPECT_TRUE(fast(chum, T(0, 7), core)) << name;
      parent = core;
    }
    return T(battery, sample, parent.as_cell_unchecked().tail().as_cell_unchecked().tail());
  }
  noun::Noun call(std::initializer_list<std::string_view> names, noun::Noun sample) {
    const auto product = run(jetted_gate(names, sample), T(9, 2, 0, 1));
    EXPECT_TRUE(product) << debug_string(product.error());
    return product ? *product : noun::D(0);
  }
};

TEST_F(StandardRowTest, VirtualNockRowsAnswerAtNockNine) {
  const noun::Noun null_gate = T(T(1, 0), T(0, 0), 0);
  EXPECT_TRUE(equal(call({"tri", "qua", "mink"}, T(T(42, 0, 1), null_gate)), T(0, 42)));
  EXPECT_TRUE(equal(call({"tri", "qua", "mole"}, T(T(1, 7), 0)), T(0, 7)));
  EXPECT_TRUE(equal(call({"tri", "qua", "mule"}, T(T(0, 0), 0)), T(1, 0)));
}

TEST_F(StandardRowTest, ParserRowsAnswerAtNockNine) {
  const noun::Noun nail = T(T(1, 1), 0x61, 0);
  const noun::Noun advanced = T(T(1, 2), 0, 0x61, T(1, 2), 0);
  EXPECT_TRUE(equal(call({"tri", "qua", "trip"}, noun::D(0x6261)), T(0x61, 0x62, 0)));
  EXPECT_TRUE(equal(call({"tri", "qua", "last"}, T(T(1, 2), T(3, 1))), T(3, 1)));
  EXPECT_TRUE(equal(call({"tri", "qua", "pose"}, T(advanced, 0)), advanced));
  // The outer gate's sample, the character to match, is 0 here.
  EXPECT_TRUE(equal(call({"tri", "qua", "just", "fun"}, nail), T(T(1, 1), 0)));
  EXPECT_TRUE(equal(call({"tri", "qua", "bend", "fun"}, T(T(T(1, 5), 0), 0)), T(T(1, 5), 0)));
}

// The memo jets give what the arm gives; the entry they leave in the memo
// cache shows that they ran.
TEST_F(StandardRowTest, TypeCheckerRowsAnswerAtNockNine) {
  const std::initializer_list<std::string_view> arms[] = {
      {"tri", "qua", "pen", "ut", "crop"},
      {"tri", "qua", "pen", "ut", "mint"},
      {"tri", "qua", "pen", "ut", "rest"},
  };
  for (const auto& names : arms) {
    const noun::Noun gate = jetted_gate(names, T(0, 0));
    context.cache = {};
    ASSERT_TRUE(run(gate, T(9, 2, 0, 1)));
    EXPECT_NE(context.cache.root(), nullptr) << *(names.end() - 1);
  }
}

// nest-dext keeps only some verdicts, so an entry put in the cache beforehand
// shows that the jet, not the arm, answered.
TEST_F(StandardRowTest, NestRowAnswersAtNockNine) {
  const noun::Noun gate =
      jetted_gate({"tri", "qua", "pen", "ut", "nest", "nest-in", "nest-dext"}, noun::D(0));
  const noun::Noun checker = *util::slot(gate, 63);
  const auto flag = util::slot(checker, 59);
  const bool checked = flag && flag->raw() == 0;
  noun::Noun key = T(0x747865F1 + (checked ? 0 : 256), *util::slot(checker, 6),
                     *util::slot(gate, 125), *util::slot(checker, 2));
  context.cache = context.cache.insert(context.stack, &key, noun::D(42));
  const auto product = run(gate, T(9, 2, 0, 1));
  ASSERT_TRUE(product);
  EXPECT_TRUE(equal(*product, noun::D(42)));
}

}  // namespace
}  // namespace vm::jets::hot_table
