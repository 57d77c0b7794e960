/*
 * Tests the prover's hot rows from produce_prover_hot_state: their count, sample paths by row, the
 * common path prefix and axis, and the static data shared by repeated rows. It then joins them
 * after the standard rows through kernel_hot_rows and builds a Hot from the result. The Hot's
 * linked list holds the rows in reverse order and shares path tails between rows. Each shared path
 * must still equal the path built alone.
 */
#include "prover_jets/hot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/jets/hot_table.h"
#include "vm/mem.h"
#include "vm/unifying_equality.h"

namespace prover_jets::hot {
namespace {

using vm::jets::hot::HotEntry;

// The names after the common prefix k138 one two tri qua pen.
std::string arm_path(const HotEntry& row) {
  // Skips the six prefix elements, the version pair and five names, and joins the rest with
  // spaces.
  std::string path;
  for (size_t i = 6; i < row.path.size(); ++i) {
    if (!path.empty()) path += ' ';
    path += row.path[i].name_text();
  }
  return path;
}

TEST(ProverHotState, HoldsEightyRowsInTableOrder) {
  const auto rows = produce_prover_hot_state();
  ASSERT_EQ(rows.size(), PROVER_ROW_COUNT);
  const std::pair<size_t, const char*> samples[] = {
      {1, "zeke badd"},
      {8, "zeke ext-field bp-fft"},
      {9, "zeke bpoly-to-list"},
      {17, "zeke ext-field misc-lib cheetah curve affine ch-scal"},
      {39,
       "zeke ext-field misc-lib proof-lib utils fri table-lib stark-core fock-core pow "
       "stark-engine zose argon argon2"},
      {40, "zeke ave weld"},
      {59, "zeke based-noun"},
      {60, "zeke ext-field bp-shift"},
      {74, "zeke ext-field lift-to-fpoly"},
      {75, "memory-table-v2 funcs extend"},
      {78, "compute-table-v2 funcs mega-extend"},
      {79, "zeke range"},
      {80, "zeke zip-roll"},
  };
  // Sample row numbers count from 1, hence row - 1.
  for (const auto& [row, path] : samples) EXPECT_EQ(arm_path(rows[row - 1]), path) << row;
}

TEST(ProverHotState, EveryRowIsUnderThePenCoreAtAxisOne) {
  const char* prefix[] = {"one", "two", "tri", "qua", "pen"};
  for (const HotEntry& row : produce_prover_hot_state()) {
    EXPECT_EQ(row.axis, 1u);
    // More than six elements means arm_path always has at least one name, and index 6 used below
    // exists.
    ASSERT_GT(row.path.size(), 6u);
    EXPECT_TRUE(row.path[0].is_pair());
    // The first element is a name-and-version pair, checked by its raw numbers.
    EXPECT_EQ(row.path[0].pair_name(), 0x6bu);
    EXPECT_EQ(row.path[0].pair_version(), 138u);
    for (size_t i = 1; i < row.path.size(); ++i) EXPECT_FALSE(row.path[i].is_pair());
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(row.path[i + 1].name_text(), prefix[i]);
    EXPECT_NE(row.jet, nullptr);
  }
}

TEST(ProverHotState, RepeatedRowsShareTheirStaticRow) {
  const auto rows = produce_prover_hot_state();
  for (const auto& [first, second] : {std::pair{30, 32}, std::pair{31, 33}}) {
    // Equal data pointers show the repeated rows reuse one static path rather than a copy.
    EXPECT_EQ(rows[first - 1].path.data(), rows[second - 1].path.data());
    EXPECT_EQ(rows[first - 1].jet, rows[second - 1].jet);
  }
  // Rows 75 to 78 are the ones whose arm path does not start with zeke.
  for (size_t row = 75; row <= 78; ++row) {
    EXPECT_NE(rows[row - 1].path[6].name_text(), "zeke") << row;
  }
}

TEST(ProverHotState, BuildsAHotStateAfterTheStandardRows) {
  const std::vector<HotEntry> combined = kernel_hot_rows();
  const auto& standard = vm::jets::hot_table::STANDARD_HOT_TABLE;
  EXPECT_EQ(combined.front().jet, standard.front().jet);
  // Prover rows start right at index standard.size().
  EXPECT_EQ(combined[standard.size()].jet, produce_prover_hot_state().front().jet);
  EXPECT_EQ(combined.back().jet, produce_prover_hot_state().back().jet);
  vm::mem::NockStack stack(uint64_t{1} << 20, 0);
  const auto hot = vm::jets::hot::Hot::init(stack, combined);
  size_t nodes = 0;
  // Counting list nodes checks that Hot::init made one node per combined row.
  for (auto* node = hot.head; node != nullptr; node = node->next) ++nodes;
  EXPECT_EQ(nodes, vm::jets::hot_table::STANDARD_ROW_COUNT + PROVER_ROW_COUNT);
}

// The hot state shares the tails of its paths between rows; every row's path
// must still equal the one built alone, element by element.
TEST(ProverHotState, SharedPathsEqualPathsBuiltAlone) {
  const std::vector<HotEntry> combined = kernel_hot_rows();
  vm::mem::NockStack stack(uint64_t{1} << 20, 0);
  const auto hot = vm::jets::hot::Hot::init(stack, combined);
  // Prover rows 1 and 2, zeke badd and zeke bsub, share all but their last name.
  const auto* badd = hot.head;
  // The list runs from the last combined row backwards, so the head is prover row 80.
  // PROVER_ROW_COUNT - 1 steps reach row 1 (badd), and one fewer reaches row 2 (bsub).
  for (size_t i = 0; i < PROVER_ROW_COUNT - 1; ++i) badd = badd->next;
  const auto* bsub = hot.head;
  for (size_t i = 0; i < PROVER_ROW_COUNT - 2; ++i) bsub = bsub->next;
  // is_same checks that the two tails are one shared noun, not just equal ones.
  EXPECT_TRUE(badd->path.as_cell_unchecked().tail().is_same(bsub->path.as_cell_unchecked().tail()));

  const auto* node = hot.head;
  // Walks combined in reverse while following the list from its head, matching each node to its
  // row.
  for (auto row = combined.rbegin(); row != combined.rend(); ++row, node = node->next) {
    ASSERT_NE(node, nullptr);
    vm::noun::Noun shared = node->path;
    vm::noun::Noun alone = vm::jets::hot::path_noun(stack, row->path);
    EXPECT_TRUE(vm::unifying_equality::unifying_equality(stack, &shared, &alone))
        << arm_path(*row);
  }
  // The list must end exactly when the rows do.
  EXPECT_EQ(node, nullptr);
}

}  // namespace
}  // namespace prover_jets::hot
