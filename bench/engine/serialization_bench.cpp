// Jam and cue of the synthetic compiled program of program_generator.h, in its
// two reuse patterns. Stacks have the default
// size of 53,687,091 words; a peak is the number of words that jam or cue
// touched beyond the noun or input, read from the resident pages of the mapping.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "program_generator.h"
#include "vm/mug.h"
#include "vm/serialization.h"

namespace {

using bench_support::ProgramGenerator;
using bench_support::Reuse;
using vm::mem::NockStack;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::IndirectAtom;
using vm::noun::Noun;

constexpr uint64_t DEFAULT_STACK_WORDS = 53'687'091;

// Words of the stack's mapping that have ever been touched.
uint64_t touched_words(const NockStack& stack) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t bytes = stack.size() * 8;
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  mincore(stack.start(), bytes, resident.data());
  uint64_t pages = 0;
  for (unsigned char r : resident) pages += r & 1;
  return pages * page / 8;
}

Atom copy_atom(NockStack& stack, Atom atom) {
  if (atom.is_direct()) return atom;
  const auto words = atom.as_indirect()->as_slice();
  auto [copy, data] = IndirectAtom::new_zeroed(stack, words.size());
  std::memcpy(data, words.data(), words.size() * 8);
  return copy;
}

struct Program {
  explicit Program(Reuse reuse) : noun(ProgramGenerator(stack, reuse).program()) {}

  NockStack stack{DEFAULT_STACK_WORDS, 0};
  Noun noun;
  uint64_t built_words = touched_words(stack);
  uint64_t mugged = vm::mug::mug_u32(stack, noun);
  Atom jammed = vm::serialization::jam(stack, noun);
  uint64_t jam_peak_words = touched_words(stack) - built_words;
  uint64_t jam_bytes = (vm::serialization::met0_usize(jammed) + 7) / 8;
};

// One program at a time, for memory.
Program& program(Reuse reuse) {
  static std::unique_ptr<Program> shared;
  static Reuse built = Reuse::Anywhere;
  if (!shared || built != reuse) {
    shared.reset();
    shared = std::make_unique<Program>(reuse);
    built = reuse;
  }
  return *shared;
}

void set_counters(benchmark::State& state, uint64_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["jam_MB"] = static_cast<double>(bytes) / 1e6;
}

void jam_program(benchmark::State& state, Reuse reuse) {
  Program& p = program(reuse);
  for (auto _ : state) {
    p.stack.frame_push(0);
    benchmark::DoNotOptimize(vm::serialization::jam(p.stack, p.noun));
    p.stack.frame_pop();
  }
  set_counters(state, p.jam_bytes);
  state.counters["noun_words"] = static_cast<double>(p.built_words);
  state.counters["peak_words"] = static_cast<double>(p.jam_peak_words);
}
void cue_program(benchmark::State& state, Reuse reuse) {
  Program& p = program(reuse);
  NockStack stack(DEFAULT_STACK_WORDS, 0);
  const Atom input = copy_atom(stack, p.jammed);
  const uint64_t input_words = touched_words(stack);
  uint64_t peak = 0;
  for (auto _ : state) {
    stack.frame_push(0);
    const auto noun = vm::serialization::cue(stack, input);
    if (!noun) state.SkipWithError("cue failed");
    benchmark::DoNotOptimize(noun);
    stack.frame_pop();
    if (peak == 0) peak = touched_words(stack) - input_words;
  }
  set_counters(state, p.jam_bytes);
  state.counters["peak_words"] = static_cast<double>(peak);
}

// Cue into a stack mapped afresh for each iteration, as in a new process: the
// time includes the kernel's faulting and clearing of every page cue touches.
// The unmapping afterwards is not timed.
void cue_program_cold(benchmark::State& state) {
  Program& p = program(Reuse::Anywhere);
  std::optional<NockStack> stack;
  for (auto _ : state) {
    stack.emplace(DEFAULT_STACK_WORDS, 0);
    const auto noun = vm::serialization::cue(*stack, p.jammed);
    if (!noun) state.SkipWithError("cue failed");
    benchmark::DoNotOptimize(noun);
    state.PauseTiming();
    stack.reset();
    state.ResumeTiming();
  }
  set_counters(state, p.jam_bytes);
}

// Nouns whose suffixes' mugs cycle, so that cells of one mug differ only far
// down: a list of a million zeros and a chain nested 200,000 deep in the head.
void jam_repeating_mugs(benchmark::State& state, bool chain) {
  NockStack stack(DEFAULT_STACK_WORDS, 0);
  Noun noun = D(0);
  for (int i = 0; i < (chain ? 200'000 : 1'000'000); ++i) {
    noun = chain ? Cell::new_(stack, noun, D(0)) : Cell::new_(stack, D(0), noun);
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    stack.frame_push(0);
    const Atom jammed = vm::serialization::jam(stack, noun);
    bytes = (vm::serialization::met0_usize(jammed) + 7) / 8;
    stack.frame_pop();
  }
  set_counters(state, bytes);
}

BENCHMARK_CAPTURE(jam_repeating_mugs, List, false)->Name("BM_JamMillionZeros")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jam_repeating_mugs, Chain, true)->Name("BM_JamDeepChain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jam_program, Anywhere, Reuse::Anywhere)->Name("BM_Jam")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(cue_program, Anywhere, Reuse::Anywhere)->Name("BM_Cue")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(cue_program_cold)->Name("BM_CueCold")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(jam_program, Local, Reuse::Local)->Name("BM_JamLocal")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(cue_program, Local, Reuse::Local)->Name("BM_CueLocal")->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
