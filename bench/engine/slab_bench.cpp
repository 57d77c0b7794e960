// NounSlab: copying a noun of a million cells in and out, jam and cue of the
// synthetic compiled program (about 18 MB of jam), and the cost of a log event
// that nothing listens to.

#include <benchmark/benchmark.h>

#include <memory>

#include "nockhost/noun/slab.h"
#include "program_generator.h"
#include "vm/log.h"

namespace {

using nockhost::noun::slab::NounSlab;
using vm::mem::NockStack;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

// Million and Program each build on their own stack of 2^27 words, so building the program never
// lands above the million-cell list.
constexpr uint64_t STACK_WORDS = uint64_t{1} << 27;
constexpr uint64_t CELLS = 1'000'000;

// [999999 [999998 ... [0 0]]]: a million cells, a million deep.
struct Million {
  NockStack stack{STACK_WORDS, 0};
  // The member is initialized by calling list(), which allocates on stack. It works only because
  // stack is declared first and so is constructed first.
  Noun noun = list();

  Noun list() {
    Noun list = D(0);
    // Each pass conses i onto the list so far, so the outermost head is 999999 and the innermost
    // cell is [0 0].
    for (uint64_t i = 0; i < CELLS; ++i) list = Cell::new_(stack, D(i), list);
    return list;
  }
};

Million& million() {
  // The object is built on the first call and shared by both copy benchmarks, so the million
  // allocations fall outside timing.
  static Million shared;
  return shared;
}

struct Program {
  NockStack stack{STACK_WORDS, 0};
  NounSlab slab;
  std::vector<uint8_t> jammed;

  Program() {
    // The generated program is built on stack and copied into the slab. The slab's jam is kept as
    // the cue input and as the byte count for both slab benchmarks.
    slab.copy_into(bench_support::ProgramGenerator(stack, bench_support::Reuse::Anywhere).program());
    jammed = slab.jam();
  }
};

Program& program() {
  static Program shared;
  return shared;
}

void BM_CopyInto(benchmark::State& state) {
  Million& m = million();
  for (auto _ : state) {
    // Each iteration starts from an empty slab, and the slab's release at the end of the body is
    // inside the timed loop.
    NounSlab slab;
    benchmark::DoNotOptimize(slab.copy_into(m.noun));
  }
}
BENCHMARK(BM_CopyInto)->Unit(benchmark::kMillisecond);

void BM_CopyToStack(benchmark::State& state) {
  Million& m = million();
  for (auto _ : state) {
    // The untimed part refills a slab and opens a frame, so only copy_to_stack is measured. It is
    // called on an rvalue, consuming the slab.
    state.PauseTiming();
    NounSlab slab;
    slab.copy_into(m.noun);
    m.stack.frame_push(0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(std::move(slab).copy_to_stack(m.stack));
    state.PauseTiming();
    // Popping the frame drops the copied noun, so m.stack does not grow across iterations. The
    // shared list lies below the frame and is kept.
    m.stack.frame_pop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyToStack)->Unit(benchmark::kMillisecond);

void set_bytes(benchmark::State& state, uint64_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["jam_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_SlabJam(benchmark::State& state) {
  Program& p = program();
  // Each timed jam produces a fresh byte vector.
  for (auto _ : state) benchmark::DoNotOptimize(p.slab.jam());
  set_bytes(state, p.jammed.size());
}
BENCHMARK(BM_SlabJam)->Unit(benchmark::kMillisecond);

void BM_SlabCue(benchmark::State& state) {
  Program& p = program();
  for (auto _ : state) {
    NounSlab slab;
    // A failed cue marks the run as errored.
    if (!slab.cue_into(p.jammed)) state.SkipWithError("cue failed");
  }
  set_bytes(state, p.jammed.size());
}
BENCHMARK(BM_SlabCue)->Unit(benchmark::kMillisecond);

void BM_DisabledLogEvent(benchmark::State& state) {
  // An empty sink is installed first, so emit measures an event that no sink receives.
  vm::log::set_sink({});
  for (auto _ : state) vm::log::emit(vm::log::Level::Trace, "nockhost::noun::slab", "unheard");
}
BENCHMARK(BM_DisabledLogEvent);

}  // namespace
