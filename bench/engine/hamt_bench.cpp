/*
 * Times a noun-keyed hash trie: lookups that hit, lookups that miss, and building a whole trie by
 * insertion. Keys are cells built on a NockStack before timing starts. The lookup benches build
 * one trie and cycle through probes. The insert bench rebuilds the trie every round inside a stack
 * frame that is popped afterwards.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vm/hamt.h"
#include "vm/mug.h"

namespace {

using vm::hamt::Hamt;
using vm::mem::NockStack;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

// Cells [i 0] for i in [first, first + count), their mugs already cached.
std::vector<Noun> make_keys(NockStack& stack, uint64_t first, uint64_t count) {
  std::vector<Noun> keys;
  keys.reserve(count);
  for (uint64_t i = first; i < first + count; ++i) {
    keys.push_back(Cell::new_(stack, D(i), D(0)));
    vm::mug::mug_u32(stack, keys.back());
  }
  return keys;
}

Hamt<Noun> make_trie(NockStack& stack, std::vector<Noun>& keys) {
  Hamt<Noun> hamt = Hamt<Noun>::new_(stack);
  // insert returns the updated trie, which replaces hamt; every key maps to 1.
  for (Noun& key : keys) hamt = hamt.insert(stack, &key, D(1));
  return hamt;
}

void lookup(benchmark::State& state, bool hit) {
  NockStack stack(1 << 26, 0);
  const auto size = static_cast<uint64_t>(state.range(0));
  std::vector<Noun> keys = make_keys(stack, 0, size);
  const Hamt<Noun> hamt = make_trie(stack, keys);
  // Misses probe [size 0] .. [2size-1 0], none of which was inserted: for size 1024, the probes
  // are [1024 0] .. [2047 0].
  std::vector<Noun> probes = hit ? keys : make_keys(stack, size, size);
  uint64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hamt.lookup(stack, &probes[i]));
    // Wraps to 0 after size - 1, so the probes repeat in the same order.
    i = i + 1 == size ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LookupHit(benchmark::State& state) { lookup(state, true); }
void BM_LookupMiss(benchmark::State& state) { lookup(state, false); }

// Builds a trie of range(0) keys from empty, each round in a frame of its own.
void BM_Insert(benchmark::State& state) {
  NockStack stack(1 << 27, 0);
  std::vector<Noun> keys = make_keys(stack, 0, static_cast<uint64_t>(state.range(0)));
  for (auto _ : state) {
    // The keys were made before this push, so they outlive the pop that discards each round's
    // trie.
    stack.frame_push(0);
    benchmark::DoNotOptimize(make_trie(stack, keys).root());
    stack.frame_pop();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_LookupHit)->Arg(1 << 10)->Arg(1 << 17);
BENCHMARK(BM_LookupMiss)->Arg(1 << 10)->Arg(1 << 17);
BENCHMARK(BM_Insert)->Arg(1 << 10)->Arg(1 << 17);

}  // namespace
