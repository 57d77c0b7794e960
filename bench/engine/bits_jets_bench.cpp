// Throughput of the bit-block jets on large atoms, in bytes of input per
// second: unaligned cut and lsh (bit-shifted word copies), byte-wise rip and
// rev, and mix (whole words).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "vm/interpreter.h"
#include "vm/jets/bits.h"

namespace {

using bench_support::tuple;
using vm::interpreter::Context;
using vm::jets::Jet;
using vm::noun::D;
using vm::noun::Noun;

// 2^28 words; the mapping only costs what is touched.
constexpr uint64_t STACK_WORDS = uint64_t{1} << 28;

// Each word i becomes i times a fixed odd multiplier plus one, so word 0 is 1 and the atom is
// filled from a fresh zeroed allocation before `normalize_as_atom` turns it into an atom.
Noun filler(Context& context, uint64_t words) {
  auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, words);
  for (uint64_t i = 0; i < words; ++i) data[i] = i * 0x9e3779b97f4a7c15ULL + 1;
  return atom.normalize_as_atom();
}

// Bytes per call are range(0) words of eight bytes, the size of the input atom and not of the
// product; at 4096 words that is 32768 bytes per iteration.
void run(benchmark::State& state, Context& context, Jet jet, Noun sample) {
  bench_support::run_jet(state, context, jet, bench_support::gate(context, sample));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 8);
}

void BM_CutUnaligned(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const uint64_t words = static_cast<uint64_t>(state.range(0));
  const Noun x = filler(context, words);
  // The sample is [0 [3 len] x]: a bit-sized bloq, start bit 3 and len = words·64 − 100. Because
  // of the odd start, every word is copied across a word boundary. For 16 words that is 924 bits
  // from bit 3, ending at bit 926, inside the 1024-bit atom.
  run(state, context, vm::jets::bits::jet_cut,
      tuple(context, {D(0), tuple(context, {D(3), D(words * 64 - 100)}), x}));
}

void BM_LshUnaligned(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const Noun x = filler(context, static_cast<uint64_t>(state.range(0)));
  // The sample is [[0 5] x]: bloq 0 and a step of 5, so every word is shifted by 5 bits and none
  // lands on a word boundary.
  run(state, context, vm::jets::bits::jet_lsh, tuple(context, {tuple(context, {D(0), D(5)}), x}));
}

void BM_RipBytes(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const Noun x = filler(context, static_cast<uint64_t>(state.range(0)));
  // Bloq 3 is 2^3 = 8 bits, so rip cuts x into bytes.
  run(state, context, vm::jets::bits::jet_rip, tuple(context, {D(3), x}));
}

void BM_RevBytes(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const uint64_t words = static_cast<uint64_t>(state.range(0));
  const Noun x = filler(context, words);
  // With bloq 3, a length of words·8 covers the whole atom: 16 words give 128 bytes to reverse.
  run(state, context, vm::jets::bits::jet_rev, tuple(context, {D(3), D(words * 8), x}));
}

void BM_Mix(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const uint64_t words = static_cast<uint64_t>(state.range(0));
  // The second operand is one word longer than the first, so the two atoms differ in size.
  run(state, context, vm::jets::bits::jet_mix,
      tuple(context, {filler(context, words), filler(context, words + 1)}));
}

}  // namespace

// Each benchmark runs on a small atom of 16 words and a large one of 4096 words.
BENCHMARK(BM_CutUnaligned)->Arg(16)->Arg(4096);
BENCHMARK(BM_LshUnaligned)->Arg(16)->Arg(4096);
BENCHMARK(BM_RipBytes)->Arg(16)->Arg(4096);
BENCHMARK(BM_RevBytes)->Arg(16)->Arg(4096);
BENCHMARK(BM_Mix)->Arg(16)->Arg(4096);

BENCHMARK_MAIN();
