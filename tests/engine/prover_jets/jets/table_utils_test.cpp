/*
 * Tests the table helpers: challenges read from a list three words per Felt, rows and Felts read
 * out of a mary and a Felt written into one, the product of Felts, the op of a one-hot flag run,
 * and the table header noun.
 */
#include "prover_jets/jets/table_utils.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"
#include "prover_jets/hand/convert.h"
#include "vm/panic.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::table_utils {
namespace {

using testing::P;
using vm::jets::BAIL_EXIT;
using vm::noun::D;
using vm::noun::Noun;

class TableUtilsTest : public testing::ProverJetFixture {
 protected:
  // The list 100, 101, ... of `count` items, ended by `end`.
  Noun counting_list(uint64_t count, Noun end = D(0)) {
    Noun result = end;
    // Built from the back, so the items run 100, 101, ... in order.
    for (uint64_t k = count; k-- > 0;) result = T(D(100 + k), result);
    return result;
  }
};

TEST_F(TableUtilsTest, ChallengesAreTripletsOfListItems) {
  // 42 items make the 14 Felts of the extension challenges, and Felt i holds items 3i to 3i + 2,
  // that is 100 + 3i to 102 + 3i.
  const auto ext = init_ext_chals(counting_list(42));
  ASSERT_TRUE(ext);
  EXPECT_EQ((*ext)[0], Felt(100, 101, 102));
  EXPECT_EQ((*ext)[1], Felt(103, 104, 105));
  // 139 is item 39, the first word of Felt 13, so ALF is index 13.
  EXPECT_EQ((*ext)[ALF], Felt(139, 140, 141));
  // Items past the 42nd, and an atom tail other than 0, leave the challenges unchanged.
  const auto longer = init_ext_chals(counting_list(45));
  ASSERT_TRUE(longer);
  EXPECT_EQ(*longer, *ext);
  const auto unterminated = init_ext_chals(counting_list(42, D(7)));
  ASSERT_TRUE(unterminated);
  EXPECT_EQ(*unterminated, *ext);
  // The mega set takes 78 items, 26 Felts, and Felt 25 starts at item 75.
  const auto mega = init_mega_ext_chals(counting_list(78));
  ASSERT_TRUE(mega);
  EXPECT_EQ((*mega)[25], Felt(175, 176, 177));
}

TEST_F(TableUtilsTest, ChallengeItemsAreOneWordAtomsKeptUnreduced) {
  std::vector<Noun> items(42, D(1));
  // A word above p is kept as it is, not reduced.
  items[0] = word(~uint64_t{0});
  const auto top = init_ext_chals(list(items));
  ASSERT_TRUE(top);
  EXPECT_EQ((*top)[0][0].value, ~uint64_t{0});

  const auto with = [&](Noun item) {
    std::vector<Noun> bad(42, D(1));
    bad[40] = item;
    return list(bad);
  };
  // Each of these exits: a two-word item, a cell item, 41 or 43 items, and the empty list. The 75
  // items below are three short of the mega set's 78.
  const Noun broken[] = {with(big({0, 1})), with(T(1, 2)), counting_list(41), counting_list(43),
                         D(0)};
  for (const Noun noun : broken) {
    const auto chals = init_ext_chals(noun);
    ASSERT_FALSE(chals);
    EXPECT_EQ(chals.error(), BAIL_EXIT);
  }
  EXPECT_FALSE(init_mega_ext_chals(counting_list(75)));
}

TEST_F(TableUtilsTest, RowsFeltsAndProducts) {
  // Step 3, length 2, six data words and the top word 1, so row 1 is 4 5 6.
  const Noun mary_noun = T(3, 2, big({1, 2, 3, 4, 5, 6, 1}));
  const auto mary = hand::convert::to_mary_slice(mary_noun);
  ASSERT_TRUE(mary);
  const auto last = get_row(*mary, 1);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(grab_pelt(last, 0), Felt(4, 5, 6));

  auto out = hand::handle::new_handle_mut_mary(context.stack, 6, 2);
  // Row 1, column 3 of a step-6 mary starts at word 1 * 6 + 3 = 9, so the coefficients fill words
  // 9 to 11. Column 4 would need words 10 to 12, past the row's end, and panics. A Felt at offset
  // 1 of a three-word row panics the same way.
  write_pelt(out, Felt(7, 8, 9), 1, 3);
  EXPECT_EQ(out.data[9], 7u);
  EXPECT_EQ(out.data[11], 9u);
  EXPECT_THROW(write_pelt(out, Felt(7, 8, 9), 1, 4), vm::Panic);
  EXPECT_THROW(grab_pelt(last, 1), vm::Panic);

  const Felt a(2, 3, 5);
  // The empty product is one.
  EXPECT_EQ(fmul_all({}), Felt::one());
  EXPECT_EQ(fmul_all(std::array{a}), a);
  EXPECT_EQ(fmul_all(std::array{a, a, a}), form::poly::fpow(a, 3));
}

TEST_F(TableUtilsTest, OneHotIndexTakesTheFirstFlagEqualToOne) {
  struct Case {
    std::vector<uint64_t> row;
    int op;  // -1: BAIL_EXIT
  };
  // The op is the position of the first 1 minus one, so a 1 at position 10 gives 9. A 2 is not a
  // flag and is passed over. A row with no 1 bails.
  const Case cases[] = {
      {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 9},
      {{0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}, 1},
      {{0, 0, 2, 1}, 2},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1},
      {{0, 2, 2}, -1},
      {{}, -1},
  };
  for (const Case& c : cases) {
    const auto op = one_hot_index(c.row);
    EXPECT_EQ(op ? int{*op} : -1, c.op);
  }
}

TEST_F(TableUtilsTest, HeaderIsNameThePrimeAndTheWidths) {
  // The widths 11, 165 and 18 are followed by their sum, 194.
  const Noun header = table_header(context.stack, "compute", 11, 165, 18);
  EXPECT_TRUE(equal(header, T(big({0x657475706d6f63}), word(P), 11, 165, 18, 194, 1)));
}

}  // namespace
}  // namespace prover_jets::jets::table_utils
