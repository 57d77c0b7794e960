// Operations per second of the prover's field arithmetic: base-field product
// and inverse, extension-field product and inverse, each over a chain of
// dependent operands so the loop measures latency, not a folded constant.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "prover_jets/form/math/bpoly.h"
#include "prover_jets/form/poly.h"

namespace {

using prover_jets::form::poly::Belt;
using prover_jets::form::poly::Felt;

void BM_bmul(benchmark::State& state) {
  Belt acc(0x95e60af593bd04cf);
  const Belt factor(0x0cb1e29c658cda14);
  for (auto _ : state) {
    acc = prover_jets::form::poly::bmul(acc, factor);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_bmul);

void BM_binv(benchmark::State& state) {
  Belt acc(0x95e60af593bd04cf);
  for (auto _ : state) {
    acc = prover_jets::form::poly::binv(acc);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_binv);

void BM_fmul(benchmark::State& state) {
  Felt acc(0xf2a74de452e6b438, 0x6513270e269e0d37, 0x0c5c7fd0a6a3a450);
  const Felt factor(0xd23f0824128b2f33, 0x1818e811892f902b, 0x9531985d5d9dc9f8);
  for (auto _ : state) {
    acc = prover_jets::form::poly::fmul(acc, factor);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_fmul);

void BM_finv(benchmark::State& state) {
  Felt acc(0xf2a74de452e6b438, 0x6513270e269e0d37, 0x0c5c7fd0a6a3a450);
  for (auto _ : state) {
    acc = prover_jets::form::poly::finv(acc);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_finv);

// The permutation a transform of length n takes: a copy from the table, or
// computed for lengths the table lacks.
void BM_bit_reverse_permutation(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(prover_jets::form::math::bpoly::bit_reverse_permutation(n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_bit_reverse_permutation)->Arg(4096)->Arg(8192)->Arg(65536);

}  // namespace
