/*
 * Tests the Merkle heap jet and the digest read that goes with it. The heap jet hashes each row of
 * a mary as a hashable, then pairs digests level by level, up to a root. The fixture rebuilds the
 * same values through the tip5 noun jets: leaf hashes one row and pair hashes two digests. The
 * results are compared through snag_as_digest on the heap mary. A result has the form [h [root
 * heap]]: slot 2 is the height, slot 6 the root and slot 7 the heap.
 */
#include "prover_jets/jets/merkle_jets.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"
#include "prover_jets/jets/tip5_jets.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::merkle_jets {
namespace {

using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;
using vm::testing::PUNT;

class MerkleJetsTest : public testing::ProverJetFixture {
 protected:
  // A mary of `rows` rows of `step` words: word k is 100 + k.
  Noun mary(uint64_t step, uint64_t rows) {
    std::vector<uint64_t> words;
    // Word k of the data is 100 + k, so row r of step s starts at 100 + r * s.
    for (uint64_t k = 0; k < step * rows; ++k) words.push_back(100 + k);
    // A final 1 word sits above the data, as in every data atom these tests build.
    words.push_back(1);
    return T(step, rows, big_of(words));
  }
  Noun big_of(const std::vector<uint64_t>& words) {
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, words.size());
    std::copy(words.begin(), words.end(), data);
    // Normalizing lets a short word list come back as a direct atom, so results compare equal
    // under equal().
    return atom.normalize_as_atom();
  }
  // The leaf as the hashable the arm builds: [%mary [1 [step row-with-marker]]].
  Noun leaf(uint64_t step, uint64_t row) {
    std::vector<uint64_t> words;
    for (uint64_t k = 0; k < step; ++k) words.push_back(100 + row * step + k);
    words.push_back(1);
    // Hashes one row plus its 1 word in the same form the jet hashes it.
    return *tip5_jets::hash_hashable(context.stack, T(cord("mary"), 1, step, big_of(words)));
  }
  Noun pair(Noun a, Noun b) { return *tip5_jets::hash_ten_cell(context.stack, T(a, b)); }
  // Heap row j of a result [h [root heap]].
  Noun row(Noun result, uint64_t j) {
    return *snag_as_digest(context.stack, *vm::jets::util::slot(result, 7), j);
  }
};

TEST_F(MerkleJetsTest, HeapsOfOneTwoAndFourRows) {
  const auto one = call(bp_build_merk_heap_jet, mary(3, 1));
  ASSERT_TRUE(one.has_value());
  EXPECT_TRUE(equal(*vm::jets::util::slot(*one, 2), D(1)));
  EXPECT_TRUE(equal(*vm::jets::util::slot(*one, 6), leaf(3, 0)));
  // The heap is itself a mary with 5 words per row, one digest each. It has 2 * rows - 1 rows: 1
  // here and 7 for four leaves.
  EXPECT_TRUE(equal(*vm::jets::util::slot(*one, 14), D(5)));
  EXPECT_TRUE(equal(*vm::jets::util::slot(*one, 30), D(1)));

  const auto two = call(bp_build_merk_heap_jet, mary(3, 2));
  ASSERT_TRUE(two.has_value());
  // The height is log2 of the row count plus one: 1 row gives 1, 2 rows give 2 and 4 rows give 3.
  EXPECT_TRUE(equal(*vm::jets::util::slot(*two, 2), D(2)));
  EXPECT_TRUE(equal(row(*two, 1), leaf(3, 0)));
  EXPECT_TRUE(equal(row(*two, 2), leaf(3, 1)));
  // Heap row 0 is the root. The children of row j sit at 2j + 1 and 2j + 2, so leaves start at
  // rows - 1.
  EXPECT_TRUE(equal(row(*two, 0), pair(leaf(3, 0), leaf(3, 1))));

  const auto four = call(bp_build_merk_heap_jet, mary(7, 4));
  ASSERT_TRUE(four.has_value());
  EXPECT_TRUE(equal(*vm::jets::util::slot(*four, 2), D(3)));
  EXPECT_TRUE(equal(*vm::jets::util::slot(*four, 30), D(7)));
  for (uint64_t i = 0; i < 4; ++i) EXPECT_TRUE(equal(row(*four, 3 + i), leaf(7, i))) << i;
  const Noun left = pair(leaf(7, 0), leaf(7, 1));
  const Noun right = pair(leaf(7, 2), leaf(7, 3));
  EXPECT_TRUE(equal(row(*four, 1), left));
  EXPECT_TRUE(equal(row(*four, 0), pair(left, right)));
  EXPECT_TRUE(equal(*vm::jets::util::slot(*four, 6), pair(left, right)));
}

// The heap as the arm builds it, through nouns: each row's hashable hashed,
// then each level's pairs as ten-leaf cells, laid out root first.
TEST_F(MerkleJetsTest, HeapsMatchTheirNounFormOnRandomShapes) {
  std::mt19937_64 random(9);
  for (uint64_t height = 1; height <= 6; ++height) {
    const uint64_t rows = uint64_t{1} << (height - 1);
    // Step may be 0, so rows can be empty before the 1 word.
    const uint64_t step = random() % 13;
    std::vector<uint64_t> words(rows * step);
    // About one word in four is a full random word, which may be P or above. The jet must hash
    // these as they stand.
    for (auto& w : words) w = random() % 4 == 0 ? random() : random() % testing::P;
    std::vector<Noun> level;
    for (uint64_t i = 0; i < rows; ++i) {
      std::vector<uint64_t> row(words.begin() + static_cast<std::ptrdiff_t>(i * step),
                                words.begin() + static_cast<std::ptrdiff_t>((i + 1) * step));
      row.push_back(1);
      level.push_back(*tip5_jets::hash_hashable(context.stack, T(cord("mary"), 1, step, big_of(row))));
    }
    std::vector<Noun> heap = level;
    while (level.size() > 1) {
      std::vector<Noun> above;
      for (size_t k = 0; k < level.size(); k += 2) above.push_back(pair(level[k], level[k + 1]));
      // Each level is put in front of the levels below it, which gives the root-first order the
      // jet uses.
      heap.insert(heap.begin(), above.begin(), above.end());
      level = above;
    }
    std::vector<uint64_t> data = words;
    data.push_back(1);
    const auto built = call(bp_build_merk_heap_jet, T(step, rows, big_of(data)));
    ASSERT_TRUE(built.has_value()) << height;
    EXPECT_TRUE(equal(*vm::jets::util::slot(*built, 2), D(height)));
    EXPECT_TRUE(equal(*vm::jets::util::slot(*built, 6), heap[0]));
    for (uint64_t j = 0; j < heap.size(); ++j) EXPECT_TRUE(equal(row(*built, j), heap[j])) << height << " " << j;
  }
}

TEST_F(MerkleJetsTest, MalformedAndUnsettledSamples) {
  const vm::testing::JetCase cases[] = {
      {"three rows decline", bp_build_merk_heap_jet, mary(2, 3), PUNT},
      {"no rows", bp_build_merk_heap_jet, T(2, 0, 1), EXIT},
      {"2^64 rows", bp_build_merk_heap_jet, T(2, big({0, 1}), 1), EXIT},
      {"step 2^32", bp_build_merk_heap_jet, T(uint64_t{1} << 32, 1, 1), EXIT},
      {"data a cell", bp_build_merk_heap_jet, T(2, 1, T(1, 1)), EXIT},
      {"snag index a cell", snag_as_digest_jet, T(mary(5, 2), T(1, 1)), EXIT},
  };
  check(cases);
}

TEST_F(MerkleJetsTest, ShortDataReadsAsZeros) {
  // Two rows of step 2 whose data stops after word 1.
  const auto short_data = call(bp_build_merk_heap_jet, T(2, 2, big({100, 101})));
  // The same two rows written out in full with zeros and the 1 word. The roots must match.
  const auto zero_filled = call(bp_build_merk_heap_jet, T(2, 2, big({100, 101, 0, 0, 1})));
  ASSERT_TRUE(short_data && zero_filled);
  EXPECT_TRUE(equal(*vm::jets::util::slot(*short_data, 6), *vm::jets::util::slot(*zero_filled, 6)));
}

TEST_F(MerkleJetsTest, SnagAsDigestReadsFiveWordsOfARow) {
  const vm::testing::JetCase cases[] = {
      {"step 8", snag_as_digest_jet, T(mary(8, 2), 1), T(108, 109, 110, 111, 112)},
      {"step 5", snag_as_digest_jet, T(mary(5, 2), 0), T(100, 101, 102, 103, 104)},
      {"step 3", snag_as_digest_jet, T(mary(3, 2), 1), T(103, 104, 105, 1, 0)},
      {"step 1", snag_as_digest_jet, T(mary(1, 2), 1), T(101, 0, 0, 0, 0)},
  };
  check(cases);
}

}  // namespace
}  // namespace prover_jets::jets::merkle_jets
