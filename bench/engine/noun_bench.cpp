// Noun foundation throughput: cell allocation, mug of a large atom and of a
// fresh tree, unifying equality of two separate equal trees.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vm/mem.h"
#include "vm/mug.h"
#include "vm/noun.h"
#include "vm/unifying_equality.h"

namespace {

using vm::mem::NockStack;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::IndirectAtom;
using vm::noun::Noun;

// Cell count of the trees for the mug and equality benches; a tree of this many cells has one more
// leaf than that.
constexpr int64_t TREE_CELLS = 1'000'000;

// A balanced tree of `cells` cells over distinct direct-atom leaves.
Noun balanced_tree(NockStack& stack, int64_t cells) {
  std::vector<Noun> level;
  for (int64_t i = 0; i <= cells; ++i) level.push_back(D(static_cast<uint64_t>(i)));
  while (level.size() > 1) {
    std::vector<Noun> next;
    for (size_t i = 0; i + 1 < level.size(); i += 2) next.push_back(Cell::new_(stack, level[i], level[i + 1]));
    // An odd node out is carried up unpaired: 5 leaves give levels of 5, 3, 2 and 1 nodes, and 2 +
    // 1 + 1 = 4 cells.
    if (level.size() % 2 == 1) next.push_back(level.back());
    level = std::move(next);
  }
  return level[0];
}

void BM_CellAllocation(benchmark::State& state) {
  NockStack stack(1 << 25, 0);
  const int64_t cells = state.range(0);
  for (auto _ : state) {
    // The frame pop discards each round's list, so the stack holds only one list at a time.
    stack.frame_push(0);
    Noun list = D(0);
    for (int64_t i = 0; i < cells; ++i) list = Cell::new_(stack, D(static_cast<uint64_t>(i)), list);
    benchmark::DoNotOptimize(list);
    stack.frame_pop();
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_CellAllocation)->Arg(1'000'000);

void BM_MugOfLargeAtom(benchmark::State& state) {
  NockStack stack(1 << 20, 0);
  // range(0) is in bytes, so 1 << 20 bytes give 131,072 words.
  const uint64_t words = static_cast<uint64_t>(state.range(0)) / 8;
  auto [atom, data] = IndirectAtom::new_zeroed(stack, words);
  std::mt19937_64 random(1);
  // Setting the low bit keeps every word nonzero, the top one included.
  for (uint64_t i = 0; i < words; ++i) data[i] = random() | 1;
  const vm::noun::Allocated allocated = atom;
  for (auto _ : state) {
    // Clearing the metadata before each call makes every iteration compute the mug, rather than
    // find the one the previous call left.
    allocated.metadata() = 0;
    benchmark::DoNotOptimize(vm::mug::mug_u32(stack, atom));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MugOfLargeAtom)->Arg(1 << 20);

void BM_MugOfFreshTree(benchmark::State& state) {
  NockStack stack(1 << 25, 0);
  for (auto _ : state) {
    // Only the mug is timed. The tree is rebuilt each round so that no cell carries a mug from an
    // earlier round.
    state.PauseTiming();
    stack.frame_push(0);
    const Noun tree = balanced_tree(stack, TREE_CELLS);
    state.ResumeTiming();
    benchmark::DoNotOptimize(vm::mug::mug_u32(stack, tree));
    state.PauseTiming();
    stack.frame_pop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * TREE_CELLS);
}
BENCHMARK(BM_MugOfFreshTree)->Unit(benchmark::kMillisecond);

void BM_UnifyingEqualityOfSeparateTrees(benchmark::State& state) {
  NockStack stack(1 << 25, 0);
  for (auto _ : state) {
    state.PauseTiming();
    stack.frame_push(0);
    // The two trees are built the same way, so they are equal in value but allocated separately.
    Noun a = balanced_tree(stack, TREE_CELLS);
    Noun b = balanced_tree(stack, TREE_CELLS);
    state.ResumeTiming();
    benchmark::DoNotOptimize(vm::unifying_equality::unifying_equality(stack, &a, &b));
    state.PauseTiming();
    stack.frame_pop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * TREE_CELLS);
}
BENCHMARK(BM_UnifyingEqualityOfSeparateTrees)->Unit(benchmark::kMillisecond);

}  // namespace
