// The bpoly jets on 2^10 .. 2^16 coefficients, called as the interpreter calls
// them: a subject [battery sample context] on the NockStack, each call in a
// frame of its own so the products do not pile up.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "prover_jets/jets/bp_jets.h"
#include "vm/interpreter.h"

namespace {

using vm::noun::Noun;

constexpr uint64_t P = 0xffff'ffff'0000'0001ULL;

class JetBench {
 public:
  JetBench() : context(vm::mem::NockStack(uint64_t{1} << 26, 0), nullptr) {}

  // A bpoly of n random canonical coefficients.
  Noun bpoly(uint64_t n, uint64_t seed) {
    std::mt19937_64 random(seed);
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, n + 1);
    for (uint64_t i = 0; i < n; ++i) data[i] = random() % P;
    data[n] = 1;
    return vm::noun::Cell::new_(context.stack, vm::noun::D(n), atom);
  }
  Noun subject(Noun sample) {
    return vm::noun::Cell::new_tuple(context.stack, {vm::noun::D(0), sample, vm::noun::D(0)});
  }
  void run(benchmark::State& state, vm::jets::Jet jet, Noun sample) {
    const Noun core = subject(sample);
    for (auto _ : state) {
      context.stack.frame_push(0);
      auto product = jet(context, core);
      benchmark::DoNotOptimize(product);
      context.stack.frame_pop();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  vm::interpreter::Context context;
};

void BM_Bpmul(benchmark::State& state) {
  JetBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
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
  bench.run(state, prover_jets::jets::bp_jets::bp_coseword_jet, sample);
}

void BM_Bpdvr(benchmark::State& state) {
  JetBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
  const Noun a = bench.bpoly(n, 5);
  const Noun b = bench.bpoly(n / 2, 6);
  bench.run(state, prover_jets::jets::bp_jets::bpdvr_jet,
            vm::noun::Cell::new_(bench.context.stack, a, b));
}

}  // namespace

BENCHMARK(BM_Bpmul)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BpFft)->RangeMultiplier(2)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BpCoseword)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bpdvr)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
