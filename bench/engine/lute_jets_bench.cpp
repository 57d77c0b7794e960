// The type-checker memo jets: a crop call answered from the memo cache (a
// hit: one key tuple, one mug and a trie walk), against a cache of many
// entries, in calls per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "vm/interpreter.h"
#include "vm/jets/lute.h"

namespace {

using vm::interpreter::Context;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

constexpr uint64_t STACK_WORDS = uint64_t{1} << 26;

// A crop gate: its arm gives the sample back; the checker has flag 0.
Noun crop_gate(Context& context, Noun sample) {
  auto& stack = context.stack;
  const Noun flag = Cell::new_tuple(stack, {Cell::new_(stack, D(0), Cell::new_(stack, D(0), D(0))),
                                            D(0)});
  const Noun checker = Cell::new_tuple(stack, {D(0xba77), D(0x7e), flag});
  return Cell::new_tuple(stack, {Cell::new_(stack, D(0), D(6)), sample, checker});
}

void BM_CropHit(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const auto entries = static_cast<uint64_t>(state.range(0));
  for (uint64_t i = 0; i < entries; ++i) {
    benchmark::DoNotOptimize(vm::jets::lute::jet_ut_crop(context, crop_gate(context, D(i))));
  }
  const Noun subject = crop_gate(context, D(entries / 2));
  bench_support::run_jet(state, context, vm::jets::lute::jet_ut_crop, subject);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CropHit)->Arg(1)->Arg(1 << 12);

}  // namespace
