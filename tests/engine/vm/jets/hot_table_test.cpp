#include "vm/jets/hot_table.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "engine/vm/dashboard_fixture.h"
#include "engine/vm/jets/standard_core_fixture.h"
#include "engine/vm/nock_fixture.h"
#include "vm/jets/form.h"
#include "vm/jets/hash.h"
#include "vm/jets/lock/aes.h"
#include "vm/jets/lock/ed.h"
#include "vm/jets/lock/sha.h"
#include "vm/jets/math.h"
#include "vm/jets/serial.h"
#include "vm/jets/sort.h"
#include "vm/jets/tree.h"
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

TEST(StandardHotTableTest, EveryRowHasItsArmPathInTableOrder) {
  // The path of each row after its first element, row 0 first.
  constexpr const char* PATHS[] = {
      "one add",  // 0
      "one dec",  // 1
      "one div",  // 2
      "one dvr",  // 3
      "one gte",  // 4
      "one gth",  // 5
      "one lte",  // 6
      "one lth",  // 7
      "one max",  // 8
      "one min",  // 9
      "one mod",  // 10
      "one mul",  // 11
      "one sub",  // 12
      "one cap",  // 13
      "one mas",  // 14
      "one peg",  // 15
      "one two flop",  // 16
      "one two lent",  // 17
      "one two roll",  // 18
      "one two snag",  // 19
      "one two snip",  // 20
      "one two turn",  // 21
      "one two weld",  // 22
      "one two zing",  // 23
      "one two find",  // 24
      "one two scag",  // 25
      "one two bex",  // 26
      "one two can",  // 27
      "one two cat",  // 28
      "one two cut",  // 29
      "one two end",  // 30
      "one two lsh",  // 31
      "one two met",  // 32
      "one two rap",  // 33
      "one two rep",  // 34
      "one two rev",  // 35
      "one two rip",  // 36
      "one two rsh",  // 37
      "one two sew",  // 38
      "one two xeb",  // 39
      "one two con",  // 40
      "one two dis",  // 41
      "one two mix",  // 42
      "one two mug",  // 43
      "one two dor",  // 44
      "one two gor",  // 45
      "one two mor",  // 46
      "one two cue",  // 47
      "one two jam",  // 48
      "one two tri shas",  // 49
      "one two tri shax",  // 50
      "one two tri shay",  // 51
      "one two tri shal",  // 52
      "one two tri sha sha1",  // 53
      "one two tri qua trip",  // 54
      "one two tri qua last",  // 55
      "one two tri qua bend fun",  // 56
      "one two tri qua comp fun",  // 57
      "one two tri qua glue fun",  // 58
      "one two tri qua pfix",  // 59
      "one two tri qua plug",  // 60
      "one two tri qua pose",  // 61
      "one two tri qua sfix",  // 62
      "one two tri qua cold fun",  // 63
      "one two tri qua cook fun",  // 64
      "one two tri qua easy fun",  // 65
      "one two tri qua here fun",  // 66
      "one two tri qua just fun",  // 67
      "one two tri qua mask fun",  // 68
      "one two tri qua shim fun",  // 69
      "one two tri qua stag fun",  // 70
      "one two tri qua stew fun",  // 71
      "one two tri qua stir fun",  // 72
      "one two tri qua scow",  // 73
      "one two tri qua mink",  // 74
      "one two tri qua mole",  // 75
      "one two tri qua mule",  // 76
      "one two tri qua pen ut crop",  // 77
      "one two tri qua pen ut fish",  // 78
      "one two tri qua pen ut fuse",  // 79
      "one two tri qua pen ut mint",  // 80
      "one two tri qua pen ut mull",  // 81
      "one two tri qua pen ut nest nest-in nest-dext",  // 82
      "one two tri qua pen ut rest",  // 83
      "one two tri qua pen hex coed ed puck",  // 84
      "one two tri qua pen hex coed ed shar",  // 85
      "one two tri qua pen hex coed ed sign",  // 86
      "one two tri qua pen hex coed ed veri",  // 87
      "one two tri qua pen hex aes siva en",  // 88
      "one two tri qua pen hex aes siva de",  // 89
      "one two tri qua pen hex aes sivb en",  // 90
      "one two tri qua pen hex aes sivb de",  // 91
      "one two tri qua pen hex aes sivc en",  // 92
      "one two tri qua pen hex aes sivc de",  // 93
      "one two levy",  // 94
      "one two reap",  // 95
  };
  static_assert(std::size(PATHS) == STANDARD_ROW_COUNT);
  for (size_t row = 0; row < STANDARD_ROW_COUNT; ++row) {
    EXPECT_EQ(arm_names(STANDARD_HOT_TABLE[row]), PATHS[row]) << row;
  }
  EXPECT_EQ(STANDARD_HOT_TABLE[82].path.size(), 10u);
}

TEST(StandardHotTableTest, CryptoRowsHoldTheirJets) {
  const struct {
    size_t row;
    Jet jet;
  } cases[] = {
      {49, lock::sha::jet_shas},    {50, lock::sha::jet_shax},    {51, lock::sha::jet_shay},
      {52, lock::sha::jet_shal},    {53, lock::sha::jet_sha1},    {84, lock::ed::jet_puck},
      {85, lock::ed::jet_shar},     {86, lock::ed::jet_sign},     {87, lock::ed::jet_veri},
      {88, lock::aes::jet_siva_en}, {89, lock::aes::jet_siva_de}, {90, lock::aes::jet_sivb_en},
      {91, lock::aes::jet_sivb_de}, {92, lock::aes::jet_sivc_en}, {93, lock::aes::jet_sivc_de},
  };
  for (const auto& c : cases) EXPECT_EQ(STANDARD_HOT_TABLE[c.row].jet, c.jet) << c.row;
}

TEST(StandardHotTableTest, ArithmeticTreeHashOrderSerialAndTextRowsHoldTheirJets) {
  const Jet jets[] = {
      math::jet_add, math::jet_dec, math::jet_div, math::jet_dvr, math::jet_gte, math::jet_gth,
      math::jet_lte, math::jet_lth, math::jet_max, math::jet_min, math::jet_mod, math::jet_mul,
      math::jet_sub, tree::jet_cap, tree::jet_mas, tree::jet_peg,
  };
  for (size_t row = 0; row < std::size(jets); ++row) EXPECT_EQ(STANDARD_HOT_TABLE[row].jet, jets[row]) << row;
  const struct {
    size_t row;
    Jet jet;
  } cases[] = {
      {43, hash::jet_mug},   {44, sort::jet_dor},   {45, sort::jet_gor}, {46, sort::jet_mor},
      {47, serial::jet_cue}, {48, serial::jet_jam}, {73, form::jet_scow},
  };
  for (const auto& c : cases) EXPECT_EQ(STANDARD_HOT_TABLE[c.row].jet, c.jet) << c.row;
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
