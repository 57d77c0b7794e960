// The bpoly jets on 2^10 .. 2^16 coefficients and the fpoly jets on
// 2^10 .. 2^14, called as the interpreter calls
// them: a subject [battery sample context] on the NockStack, each call in a
// frame of its own so the products do not pile up.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/jets/bp_jets.h"
#include "prover_jets/jets/fp_jets.h"
#include "prover_jets/jets/fpntt_jets.h"
#include "vm/interpreter.h"

namespace {

using vm::noun::Noun;

// Coefficients are reduced modulo P, so every one lies in [0, P).
constexpr uint64_t P = 0xffff'ffff'0000'0001ULL;

// One Context with a 2^26-word NockStack holds every noun a benchmark builds. The samples must
// therefore be built through the same instance that runs the jet.
class JetBench {
 public:
  JetBench() : context(vm::mem::NockStack(uint64_t{1} << 26, 0), nullptr) {}

  // A bpoly of n random canonical coefficients.
  Noun bpoly(uint64_t n, uint64_t seed) { return poly(n, n, seed); }
  // An fpoly of n random canonical Felts.
  Noun fpoly(uint64_t n, uint64_t seed) { return poly(n, 3 * n, seed); }
  // Three coefficient words sit under a top word of 1. That top word keeps the atom four words
  // long even when the upper coefficients are zero, as they are in the NTT root.
  Noun felt(uint64_t c0, uint64_t c1, uint64_t c2) {
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, 4);
    data[0] = c0;
    data[1] = c1;
    data[2] = c2;
    data[3] = 1;
    return atom;
  }
  // The sample sits between a zero battery and a zero context, giving the [battery sample context]
  // shape the jets read.
  Noun subject(Noun sample) {
    return vm::noun::Cell::new_tuple(context.stack, {vm::noun::D(0), sample, vm::noun::D(0)});
  }
  // Items per call are range(0), the coefficient count n, so throughput reads as coefficients per
  // second.
  void run(benchmark::State& state, vm::jets::Jet jet, Noun sample) {
    bench_support::run_jet(state, context, jet, subject(sample));
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  vm::interpreter::Context context;

 private:
  // [len dat] of `words` random canonical words.
  Noun poly(uint64_t len, uint64_t words, uint64_t seed) {
    // The fixed seed makes every run of a given size see the same coefficients.
    std::mt19937_64 random(seed);
    // The extra top word, set to 1 below, keeps the atom exactly words+1 words long whatever the
    // random top coefficients are.
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, words + 1);
    for (uint64_t i = 0; i < words; ++i) data[i] = random() % P;
    data[words] = 1;
    // len is the element count n, while dat holds `words` words: n for a bpoly and 3n for an
    // fpoly.
    return vm::noun::Cell::new_(context.stack, vm::noun::D(len), atom);
  }
};

void BM_Bpmul(benchmark::State& state) {
  JetBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
  // Seeds 1 and 2 give two different polynomials of the same length n.
  const Noun a = bench.bpoly(n, 1);
  const Noun b = bench.bpoly(n, 2);
  bench.run(state, prover_jets::jets::bp_jets::bpmul_jet,
            vm::noun::Cell::new_(bench.context.stack, a, b));
}

void BM_BpFft(benchmark::State& state) {
  JetBench bench;
  bench.run(state, prover_jets::jets::bp_jets::bp_fft_jet,
            bench.bpoly(static_cast<uint64_t>(state.range(0)), 3));
}

// Low-degree extension: n coefficients evaluated on a coset of 4n points.
void BM_BpCoseword(benchmark::State& state) {
  JetBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
  const Noun sample = vm::noun::Cell::new_tuple(
      bench.context.stack, {bench.bpoly(n, 4), vm::noun::D(7), vm::noun::D(4 * n)});
  // The last field is the point count 4n: 4096 for n = 1024.
  bench.run(state, prover_jets::jets::bp_jets::bp_coseword_jet, sample);
}

void BM_Bpdvr(benchmark::State& state) {
  JetBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
  const Noun a = bench.bpoly(n, 5);
  // The divisor has half the dividend's length: for n = 1024, a division of 1024 coefficients by
  // 512.
  const Noun b = bench.bpoly(n / 2, 6);
  bench.run(state, prover_jets::jets::bp_jets::bpdvr_jet,
            vm::noun::Cell::new_(bench.context.stack, a, b));
}

void BM_FpNtt(benchmark::State& state) {
  JetBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
  // The root for size n goes into the first coefficient of a Felt whose other two coefficients are
  // zero.
  const Noun root = bench.felt(prover_jets::form::poly::Belt::ordered_root(n)->value, 0, 0);
  bench.run(state, prover_jets::jets::fpntt_jets::fp_ntt_jet,
            vm::noun::Cell::new_(bench.context.stack, bench.fpoly(n, 7), root));
}

// Low-degree extension over Felts: n coefficients on a coset of 4n points.
void BM_FpCoseword(benchmark::State& state) {
  JetBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
  const Noun sample = vm::noun::Cell::new_tuple(
      bench.context.stack,
      {bench.fpoly(n, 8), bench.felt(0x1234, 0x5678, 0x9abc), vm::noun::D(4 * n)});
  bench.run(state, prover_jets::jets::fp_jets::fp_coseword_jet, sample);
}

void BM_Fpeval(benchmark::State& state) {
  JetBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
  bench.run(state, prover_jets::jets::fp_jets::fpeval_jet,
            vm::noun::Cell::new_(bench.context.stack, bench.fpoly(n, 10),
                                 bench.felt(0x1234, 0x5678, 0x9abc)));
}

}  // namespace

// Multiplication and division step by 4 (1024, 4096, 16384, 65536) and report milliseconds. FFT
// and coseword step by 2 and report microseconds.
BENCHMARK(BM_Bpmul)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BpFft)->RangeMultiplier(2)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BpCoseword)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bpdvr)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
// The Felt jets stop at 2^14 coefficients, a quarter of the bpoly range.
BENCHMARK(BM_FpNtt)->RangeMultiplier(2)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FpCoseword)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 14)
    ->Unit(benchmark::kMicrosecond);
// fpeval steps by 4 from 1024 to 16384 coefficients.
BENCHMARK(BM_Fpeval)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMicrosecond);
