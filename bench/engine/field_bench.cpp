// Operations per second of the prover's field arithmetic: base-field product
// and inverse, extension-field product and inverse, each over a chain of
// dependent operands so the loop measures latency, not a folded constant; and
// the bit-reversal permutation a transform takes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "prover_jets/form/math/bpoly.h"
#include "prover_jets/form/poly.h"

namespace {

namespace poly = prover_jets::form::poly;
using poly::Belt;
using poly::Felt;

const Belt BELT_A(0x95e60af593bd04cf);
const Belt BELT_B(0x0cb1e29c658cda14);
const Felt FELT_A(0xf2a74de452e6b438, 0x6513270e269e0d37, 0x0c5c7fd0a6a3a450);
const Felt FELT_B(0xd23f0824128b2f33, 0x1818e811892f902b, 0x9531985d5d9dc9f8);

// acc := step(acc) per iteration.
template <class T, class Step>
void chain(benchmark::State& state, T acc, Step step) {
  for (auto _ : state) {
    acc = step(acc);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_bmul(benchmark::State& state) {
  chain(state, BELT_A, [](Belt acc) { return poly::bmul(acc, BELT_B); });
}
BENCHMARK(BM_bmul);

void BM_binv(benchmark::State& state) { chain(state, BELT_A, poly::binv); }
BENCHMARK(BM_binv);

void BM_fmul(benchmark::State& state) {
  chain(state, FELT_A, [](const Felt& acc) { return poly::fmul(acc, FELT_B); });
}
BENCHMARK(BM_fmul);

void BM_finv(benchmark::State& state) { chain(state, FELT_A, poly::finv); }
BENCHMARK(BM_finv);

// A copy from the table (4096, 65536) or computed for lengths it lacks (8192).
void BM_bit_reverse_permutation(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(prover_jets::form::math::bpoly::bit_reverse_permutation(n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_bit_reverse_permutation)->Arg(4096)->Arg(8192)->Arg(65536);

}  // namespace
