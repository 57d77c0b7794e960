/*
 * Tests the two memory-table jets: the extension jet, which fills a 14-word table with tree data
 * for the cells under two roots, and the mega extension jet, which reads a 44-word table and
 * builds running queue values from it. Each fixture helper wraps a jet call and builds roots of a
 * chosen shape. Each result is read back as a mary through product_mary and felt_at, so columns
 * are word offsets and each felt spans three of them. breadth_first gives the row order and axes
 * that the extension jet is expected to follow. QueueEmptiesOnAConsistentTable chains the two
 * jets: the extension output becomes words 14 onward of the mega table.
 */
#include "prover_jets/jets/memory_table_jets_v2.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "engine/prover_jets/jets/table_fixture.h"
#include "prover_jets/form/math/gen_trace.h"

namespace prover_jets::jets::memory_table_jets_v2 {
namespace {

using form::math::gen_trace::build_tree_data;
using form::poly::fadd;
using form::poly::finv;
using form::poly::fmul;
using form::poly::fpow;
using form::poly::fsub;
using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;

// Row width of the extension jet's product: ten felts of three words each, read at word offsets 3
// * k.
constexpr uint64_t EXT = 30;
// Row width of a mega table: 14 base words, then the EXT extension words copied in at offset 14.
constexpr uint64_t FULL = 44;

class MemoryTableTest : public testing::TableFixture {
 protected:
  // Passes a zero table of width 14 with `len` rows, the extension challenges derived from `alf`,
  // and the two roots, so every row of the result comes from the roots alone.
  JetResult extend(uint64_t len, Noun first, Noun second, const Felt& alf) {
    return call(memory_v2_extend_jet, T(zero_table(14, len), ext_chals(alf), roots(first, second)));
  }

  // A cell whose leaves are random words, shared subtrees included.
  Noun random_noun(std::mt19937_64& random, size_t joins) {
    std::vector<Noun> pool;
    for (size_t k = 0; k < 4; ++k) pool.push_back(word(random() % P));
    for (size_t k = 0; k < joins; ++k) {
      // Either pick may land on an earlier join, so a subtree can hang under several parents and
      // be counted once per occurrence.
      pool.push_back(T(pool[random() % pool.size()], pool[random() % pool.size()]));
    }
    // With joins 0 the last entry is one of the four words, so the result is an atom.
    return pool.back();
  }

  // The cells below the roots breadth-first, with their axes in the memory
  // table's convention (1 for the first root, 0 for the second).
  struct Walked {
    Noun cell;
    uint64_t axis;
  };
  static std::vector<Walked> breadth_first(Noun first, Noun second) {
    std::vector<Walked> cells;
    std::deque<Walked> queue;
    // Both roots enter before any of their children, so the order runs first root, second root,
    // then the first root's children, then the second root's children.
    if (first.is_cell()) queue.push_back({first, 1});
    if (second.is_cell()) queue.push_back({second, 0});
    while (!queue.empty()) {
      const Walked w = queue.front();
      queue.pop_front();
      cells.push_back(w);
      const vm::noun::Cell c = w.cell.as_cell_unchecked();
      if (c.head().is_cell()) queue.push_back({c.head(), 2 * w.axis});
      // Under the second root both children keep axis 0, because 2 * 0 is 0 for the head and the
      // tail is set to 0 explicitly.
      if (c.tail().is_cell()) queue.push_back({c.tail(), w.axis == 0 ? 0 : 2 * w.axis + 1});
    }
    return cells;
  }
};

TEST_F(MemoryTableTest, RowsOfOnePairAndFillRows) {
  const Felt alf(3, 5, 7);
  // The only cell is [1 2], so row 0 is its row and rows 1 and 2 are fill rows.
  const auto product = extend(3, T(1, 2), D(5), alf);
  ASSERT_TRUE(product);
  EXPECT_TRUE(equal(*vm::jets::util::slot(*product, 2),
                    T(cord("memory"), word(P), 14, 30, 24, 68, 1)));
  const auto m = product_mary(*product);
  ASSERT_EQ(m.step, EXT);
  ASSERT_EQ(m.len, 3u);
  const Felt one = Felt::one();
  const Felt alf2 = fmul(alf, alf);
  const Felt am1 = fsub(alf, one);
  // The first nine felts are n, dyck and leaf for the cell, then the head, then the tail. n is alf
  // to the leaf count, so [1 2] gives alf^2 and each atom gives alf. The tenth felt is compared
  // with the inverse of (alf^2 - 1)(alf - 1)^2.
  const Felt row0[10] = {alf2, one, fadd(alf, Felt(2, 0, 0)), alf, {}, one, alf, {}, Felt(2, 0, 0),
                         finv(fmul(fmul(fsub(alf2, one), am1), am1))};
  for (size_t k = 0; k < 10; ++k) EXPECT_EQ(felt_at(m, 0, 3 * k), row0[k]) << k;
  for (uint64_t row = 1; row < 3; ++row) {
    // A fill row has zeros in its first nine felts and P - 1 in its tenth felt.
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ(felt_at(m, row, 3 * k), Felt()) << row;
    EXPECT_EQ(felt_at(m, row, 27), Felt(P - 1, 0, 0)) << row;
  }
}

TEST_F(MemoryTableTest, RowsComeBreadthFirstWithBottomUpTreeData) {
  const Felt alf(11, 3, 2);
  std::mt19937_64 random(7);
  // The second pair's first root is an atom, so only cells under the second root are walked, all
  // at axis 0. The fourth pair's second root is an atom and adds no cells.
  const std::pair<Noun, Noun> root_pairs[] = {
      {T(T(1, 2), T(3, T(4, 5))), T(7, T(8, 9))},
      {D(4), T(1, 2, 3)},
      {random_noun(random, 40), random_noun(random, 60)},
      {random_noun(random, 200), word(~uint64_t{0})},
  };
  for (const auto& [first, second] : root_pairs) {
    const std::vector<Walked> cells = breadth_first(first, second);
    // Two more rows than there are cells, so the last row checked below is a fill row.
    const auto product = extend(cells.size() + 2, first, second, alf);
    ASSERT_TRUE(product);
    const auto m = product_mary(*product);
    for (size_t row = 0; row < cells.size(); ++row) {
      const vm::noun::Cell cell = cells[row].cell.as_cell_unchecked();
      const Noun parts[] = {cells[row].cell, cell.head(), cell.tail()};
      for (size_t k = 0; k < 3; ++k) {
        const auto td = build_tree_data(parts[k], alf);
        ASSERT_TRUE(td);
        EXPECT_EQ(felt_at(m, row, 9 * k), td->n) << row;
        EXPECT_EQ(felt_at(m, row, 9 * k + 3), td->dyck) << row;
        EXPECT_EQ(felt_at(m, row, 9 * k + 6), td->leaf) << row;
      }
    }
    EXPECT_EQ(felt_at(m, cells.size() + 1, 27), Felt(P - 1, 0, 0));
  }
  // The order of the known roots, by their n: alf to their leaf counts.
  const auto product = extend(6, T(T(1, 2), T(3, T(4, 5))), T(7, T(8, 9)), alf);
  ASSERT_TRUE(product);
  const auto m = product_mary(*product);
  // The breadth-first cells are [[1 2] [3 [4 5]]], [7 [8 9]], [1 2], [3 [4 5]], [8 9] and [4 5],
  // with 5, 3, 2, 3, 2 and 2 leaves.
  const uint64_t leaves[] = {5, 3, 2, 3, 2, 2};
  for (size_t row = 0; row < 6; ++row) EXPECT_EQ(felt_at(m, row, 0), fpow(alf, leaves[row])) << row;
}

TEST_F(MemoryTableTest, EmptyTableAndAtomRoots) {
  // With no rows and atom roots nothing is walked, so a two-word atom as a root is accepted here.
  // A two-word leaf inside a cell exits below.
  const auto product = extend(0, big({1, 2}), D(3), Felt(3, 0, 0));
  ASSERT_TRUE(product);
  // Slot 3 of the product is its mary: step 30, no rows, data atom 1.
  EXPECT_TRUE(equal(*vm::jets::util::slot(*product, 3), T(30, 0, 1)));
}

TEST_F(MemoryTableTest, BrokenSamplesExit) {
  // A noun of 2^60 cells, shared: the walk stops at the table's rows.
  Noun shared = D(1);
  // Sixty doublings of one cell give a small noun in memory, but a breadth-first walk would meet
  // far more cells than the 100 rows.
  for (int k = 0; k < 60; ++k) shared = T(shared, shared);
  const Noun chals = ext_chals(Felt(3, 0, 0));
  const testing::EventCase cases[] = {
      {"more cells than rows", memory_v2_extend_jet,
       T(zero_table(14, 1), chals, roots(T(1, 2, 3), D(0))), EXIT, ""},
      {"shared noun", memory_v2_extend_jet, T(zero_table(14, 100), chals, roots(shared, D(0))), EXIT,
       ""},
      {"two-word leaf", memory_v2_extend_jet,
       T(zero_table(14, 4), chals, roots(T(1, big({0, 1})), D(0))), EXIT, ""},
      {"short challenge list", memory_v2_extend_jet,
       T(zero_table(14, 4), T(1, 2, 3, 0), roots(D(0), D(0))), EXIT, ""},
      {"roots' axis 15 an atom", memory_v2_extend_jet, T(zero_table(14, 4), chals, T(0, 0, 0, 0)),
       EXIT, ""},
      {"no mary", memory_v2_extend_jet, T(T(0, 5), chals, roots(D(0), D(0))), EXIT,
       "prover_jets::jets::memory_table_jets_v2 cannot convert mary arg to mary"},
  };
  check_events(cases);
}

// Under plain_mega_chals a node's compression is its n, an entry n + axis, and
// the cons compression n(cell) + n(head).
class MemoryMegaTest : public MemoryTableTest {
 protected:
  JetResult mega(Noun table_arg, std::span<const Felt> chals, Noun first) {
    // The second root is always the atom 0, so any walked cell comes from `first`.
    return call(memory_v2_mega_extend_jet, T(table_arg, chal_list(chals), roots(first, D(0))));
  }
};

TEST_F(MemoryMegaTest, FirstRowsFromTheRoots) {
  const Felt z(5, 1, 0);
  std::vector<uint64_t> rows(2 * FULL, 0);
  // Row 0: axis 1, cons count 3, n of the cell 20, n of the head 30; row 1: axis 0, n 40.
  rows[1] = 1;
  rows[10] = 3;
  rows[14] = 20;
  rows[23] = 30;
  rows[FULL + 14] = 40;
  const std::vector<Felt> ch = plain_mega_chals(z);
  const Felt z2 = fmul(z, z);
  // The same table is run twice. Only the first root differs, as a cell or an atom, and only row
  // 0's second and third felts should change.
  for (const bool cell_root : {true, false}) {
    const auto product = mega(table(FULL, rows), ch, cell_root ? T(1, 2) : D(1));
    ASSERT_TRUE(product);
    const auto m = product_mary(*product);
    ASSERT_EQ(m.step, 24u);
    ASSERT_EQ(m.len, 2u);
    // Row 0's entry compression is its n 20 plus its axis 1, giving 21.
    const Felt queue0 = fmul(z, Felt(21, 0, 0));
    EXPECT_EQ(felt_at(m, 0, 0), z);
    // A cell as the first root multiplies row 0's second felt by one more z.
    EXPECT_EQ(felt_at(m, 0, 3), cell_root ? z2 : z);
    // For a cell root, row 1's entry, 40 + 0 for axis 0, is added with weight z^2.
    EXPECT_EQ(felt_at(m, 0, 6), cell_root ? fadd(queue0, fmul(z2, Felt(40, 0, 0))) : queue0);
    EXPECT_EQ(felt_at(m, 0, 15), Felt());
    EXPECT_EQ(felt_at(m, 0, 18), Felt());
    EXPECT_EQ(felt_at(m, 1, 0), z2);
    // Row 1's sixth felt holds a term from row 0: the cons count 3 from word 10 over 1000 - 50,
    // where 50 is the cons compression 20 + 30.
    EXPECT_EQ(felt_at(m, 1, 15), fmul(Felt(3, 0, 0), finv(Felt(1000 - 50, 0, 0))));
  }
}

TEST_F(MemoryMegaTest, FlagsEnqueueHeadsAndTails) {
  const Felt z(7, 0, 0);
  std::vector<uint64_t> rows(3 * FULL, 0);
  rows[6] = 2;  // row 0 enqueues head and tail; row 1 neither
  rows[7] = 3;
  const auto product = mega(table(FULL, rows), plain_mega_chals(z), D(0));
  ASSERT_TRUE(product);
  const auto m = product_mary(*product);
  // Row 0 starts this felt at z. Its two set flags multiply it by z twice, giving z^3 at row 1.
  // Row 1 sets no flag, so row 2 keeps z^3.
  EXPECT_EQ(felt_at(m, 1, 3), fpow(z, 3));
  EXPECT_EQ(felt_at(m, 2, 3), fpow(z, 3));
}

TEST_F(MemoryMegaTest, QueueEmptiesOnAConsistentTable) {
  std::mt19937_64 random(11);
  // Only the first 14 challenges go to the extension jet. The mega jet gets all 26.
  std::vector<Felt> ch(26);
  for (Felt& f : ch) f = Felt(random() % P, random() % P, random() % P);
  for (size_t joins : {1, 30, 120}) {
    const Noun first = random_noun(random, joins);
    const Noun second = random_noun(random, joins);
    const std::vector<Walked> cells = breadth_first(first, second);
    // Three rows beyond the cells, so several fill rows are checked.
    const uint64_t len = cells.size() + 3;
    std::vector<Felt> ext_ch(ch.begin(), ch.begin() + 14);
    const auto ext = call(memory_v2_extend_jet,
                          T(zero_table(14, len), chal_list(ext_ch), roots(first, second)));
    ASSERT_TRUE(ext);
    const auto ext_mary = product_mary(*ext);
    std::vector<uint64_t> full(len * FULL, 0);
    for (uint64_t row = 0; row < len; ++row) {
      uint64_t* r = &full[row * FULL];
      if (row < cells.size()) {
        const vm::noun::Cell c = cells[row].cell.as_cell_unchecked();
        // Axes can exceed P for deep trees, so they are reduced before they go into a base-field
        // word.
        r[1] = cells[row].axis % P;
        // Words 6 and 7 flag a head or tail that is a cell, the same children breadth_first
        // enqueues.
        r[6] = c.head().is_cell();
        r[7] = c.tail().is_cell();
        // Words 10 to 13 get arbitrary small values. The checks below do not look at them.
        for (uint64_t k = 10; k < 14; ++k) r[k] = random() % 4;
      }
      // The extension output fills words 14 onward, so this table is consistent with the walk of
      // the roots.
      std::copy_n(&ext_mary.dat[row * EXT], EXT, r + 14);
    }
    const auto product = mega(table(FULL, full), ch, first);
    ASSERT_TRUE(product);
    const auto m = product_mary(*product);
    for (uint64_t row = 0; row < len; ++row) {
      const bool live = row < cells.size();
      // The fifth felt is 1 on each row that holds a cell and 0 on fill rows.
      EXPECT_EQ(felt_at(m, row, 12), live ? Felt::one() : Felt()) << row;
      if (!live) {
        // On fill rows the third and eighth felts are zero, which is the queue being empty.
        EXPECT_EQ(felt_at(m, row, 6), Felt()) << row;
        EXPECT_EQ(felt_at(m, row, 21), Felt()) << row;
      }
    }
  }
}

TEST_F(MemoryMegaTest, BrokenSamplesExit) {
  const std::vector<Felt> ch = plain_mega_chals(Felt(3, 0, 0));
  const Noun chals = chal_list(ch);
  // Each case breaks one part of the sample: too few rows, rows of 40 words instead of FULL, a
  // leaf wider than one word, only the extension challenges, or a table that is not a mary.
  const testing::EventCase cases[] = {
      {"one row", memory_v2_mega_extend_jet, T(zero_table(FULL, 1), chals, roots(D(0), D(0))), EXIT, ""},
      {"rows of 40 words", memory_v2_mega_extend_jet, T(zero_table(40, 2), chals, roots(D(0), D(0))),
       EXIT, ""},
      {"two-word leaf in the first root", memory_v2_mega_extend_jet,
       T(zero_table(FULL, 2), chals, roots(T(1, big({0, 1})), D(0))), EXIT, ""},
      {"extension challenges only", memory_v2_mega_extend_jet,
       T(zero_table(FULL, 2), ext_chals(Felt(3, 0, 0)), roots(D(0), D(0))), EXIT, ""},
      {"no mary", memory_v2_mega_extend_jet, T(T(0, 5), chals, roots(D(0), D(0))), EXIT,
       "prover_jets::jets::memory_table_jets_v2 cannot convert mary arg to mary"},
  };
  check_events(cases);
}

}  // namespace
}  // namespace prover_jets::jets::memory_table_jets_v2
