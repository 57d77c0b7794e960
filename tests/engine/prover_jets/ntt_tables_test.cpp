/*
 * Tests the table of power-of-two roots of unity and the cached bit-reversal permutations used for
 * NTTs. `Belt::ordered_root` returns the table entry for a power-of-two length; for any other
 * length it returns a typed error and logs one event. The checks confirm that every table entry
 * has exactly its stated order and is the square of the next entry. The cached bit-reverse map is
 * compared with the permutations computed on demand, and eight threads read it at once on first
 * use.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/vm/recording_sink.h"
#include "prover_jets/form/belt.h"
#include "prover_jets/form/math/bpoly.h"

namespace prover_jets::form {
namespace {

using poly::Belt;
using poly::OrderedRootError;
using poly::P;

using vm::testing::RecordingSink;

// The entry for length n is a root of order n. Length 1 gives 1 and length 2 gives p - 1, which is
// -1. The largest accepted length is 2^32.
TEST(OrderedRoot, GivesTheTableEntryOfPowersOfTwo) {
  const std::pair<uint64_t, uint64_t> cases[] = {
      {1, 1},
      {2, P - 1},
      {4, uint64_t{1} << 48},
      {uint64_t{1} << 32, 0x185629dcda58878c},
  };
  for (const auto& [n, root] : cases) {
    const auto got = Belt::ordered_root(n);
    ASSERT_TRUE(got.has_value()) << n;
    EXPECT_EQ(got->value, root) << n;
  }
}

// One sink is made for each case, so the expected event list holds just that call's message. 2^33
// is a power of two but lies past the table. 2^33 + 1 fails both checks yet expects OutOfBounds,
// so the bound check must come before the power-of-two check.
TEST(OrderedRoot, RejectsOtherLengthsWithTheirReason) {
  const struct {
    uint64_t n;
    OrderedRootError error;
    const char* message;
  } cases[] = {
      {3, OrderedRootError::NotPowerOfTwo, "ordered_root: not power of two"},
      {uint64_t{1} << 33, OrderedRootError::OutOfBounds, "ordered_root: out of bounds"},
      {(uint64_t{1} << 33) + 1, OrderedRootError::OutOfBounds, "ordered_root: out of bounds"},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    const auto got = Belt::ordered_root(c.n);
    ASSERT_FALSE(got.has_value()) << c.n;
    EXPECT_EQ(got.error(), c.error) << c.n;
    EXPECT_EQ(sink.events(),
              std::vector<std::string>{std::string("prover_jets::form::belt ") + c.message});
  }
}

// Entry k has order exactly 2^k: raising it to 2^k gives 1, and raising it to 2^(k-1) does not.
// The `k < 32` guard stops the square check at the last entry, k = 32, which matches the largest
// length ordered_root accepts.
TEST(OrderedRoot, EveryEntryHasExactlyItsOrder) {
  for (uint64_t k = 0; k < belt::ORDERED_ROOTS.size(); ++k) {
    const Belt root = belt::ORDERED_ROOTS[k];
    EXPECT_EQ(poly::bpow(root, uint64_t{1} << k).value, 1u) << k;
    if (k > 0) {
      EXPECT_NE(poly::bpow(root, uint64_t{1} << (k - 1)).value, 1u) << k;
    }
    if (k < 32) {
      EXPECT_EQ(poly::bmul(belt::ORDERED_ROOTS[k + 1], belt::ORDERED_ROOTS[k + 1]), root);
    }
  }
}

// Each index maps to itself with its 3 bits reversed. For example, 1 = 001 becomes 100 = 4, and 3
// = 011 becomes 110 = 6. The same answer is required from the cache, from the bit-count routine
// and from the length-only routine.
TEST(BitReverse, PermutesEightPositions) {
  const std::vector<uint64_t> expected = {0, 4, 2, 6, 1, 5, 3, 7};
  const auto cached = math::bpoly::bit_reverse_table_get(8);
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(std::vector<uint64_t>(cached->begin(), cached->end()), expected);
  EXPECT_EQ(math::bpoly::bit_reverse_indices(3, 8), expected);
  EXPECT_EQ(math::bpoly::bit_reverse_permutation(8), expected);
}

// Lengths missing from the map, such as 2 or 131072, give nullopt, so callers must compute those
// permutations themselves.
TEST(BitReverse, TableHoldsItsTwelveLengthsOnly) {
  const auto& table = math::bpoly::BIT_REVERSE_TABLE.map();
  EXPECT_EQ(table.size(), 12u);
  uint64_t indices = 0;
  for (const auto& [n, permutation] : table) indices += permutation.size();
  EXPECT_EQ(indices, 73724u);
  for (const uint64_t n : {uint64_t{2}, uint64_t{8192}, uint64_t{32768}, uint64_t{131072}}) {
    EXPECT_FALSE(math::bpoly::bit_reverse_table_get(n).has_value()) << n;
  }
}

// 65536 is looked up in the cache, while 8192 and 131072 fall back to computing. Either way, both
// routines must agree.
TEST(BitReverse, TableAndComputedVectorsAgree) {
  for (const uint64_t n : {uint64_t{65536}, uint64_t{8192}, uint64_t{131072}}) {
    // For a power of two, the count of trailing zeros is its bit width; for example, 65536 gives
    // 16.
    const auto k = static_cast<uint32_t>(std::countr_zero(n));
    const auto computed = math::bpoly::bit_reverse_indices(k, n);
    EXPECT_EQ(math::bpoly::bit_reverse_permutation(n), computed) << n;
    // Bit reversal undoes itself, so applying it twice must return every index i.
    for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(computed[computed[i]], i) << n;
  }
  // Length 1 with 0 bits is the smallest case, and its only index is 0.
  EXPECT_EQ(math::bpoly::bit_reverse_indices(0, 1), std::vector<uint64_t>{0});
}

// Every thread must get the same map address, so lazy construction may happen only once even when
// first callers race.
TEST(BitReverse, ConcurrentFirstUsersSeeOneTable) {
  std::vector<const math::bpoly::BitReverseMap*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &math::bpoly::BIT_REVERSE_TABLE.map(); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto* table : seen) EXPECT_EQ(table, seen[0]);
}

}  // namespace
}  // namespace prover_jets::form
