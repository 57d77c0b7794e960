// The Tip5 permutation and the hashes built on it. The literal permutation,
// the rounds exactly as written, runs beside the fast one on each lanes.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "prover_jets/form/math/tip5.h"
#include "prover_jets/form/math/tip5_literal.h"
#include "prover_jets/jets/merkle_jets.h"
#include "prover_jets/jets/tip5_jets.h"

namespace {

namespace lanes = prover_jets::form::math::lanes;
namespace tip5 = prover_jets::form::math::tip5;
namespace tip5_jets = prover_jets::jets::tip5_jets;

constexpr uint64_t P = 0xffff'ffff'0000'0001ULL;

std::vector<uint64_t> random_words(size_t count) {
  std::mt19937_64 random(count);
  std::vector<uint64_t> words(count);
  for (auto& word : words) word = random() % P;
  return words;
}

template <class Permute>
void permutation(benchmark::State& state, Permute permute) {
  tip5::State words{};
  std::copy_n(random_words(16).begin(), 16, words.begin());
  for (auto _ : state) {
    permute(words);
    benchmark::DoNotOptimize(words);
  }
}

// The fastest lanes, as the hashes run it.
void BM_Permutation(benchmark::State& state) {
  permutation(state, [](tip5::State& words) { tip5::permute(words); });
}
BENCHMARK(BM_Permutation);

void BM_PermutationScalar(benchmark::State& state) {
  permutation(state, [](tip5::State& words) { tip5::permute(words, lanes::Lanes::Scalar); });
}
BENCHMARK(BM_PermutationScalar);

void BM_PermutationAvx2(benchmark::State& state) {
  if (!lanes::lanes_supported(lanes::Lanes::Avx2)) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  permutation(state, [](tip5::State& words) { tip5::permute(words, lanes::Lanes::Avx2); });
}
BENCHMARK(BM_PermutationAvx2);

// The reference: the rounds as written, 256 field products a linear layer.
void BM_PermutationLiteral(benchmark::State& state) {
  permutation(state, [](tip5::State& words) { prover_jets::form::math::tip5_literal::permute(words); });
}
BENCHMARK(BM_PermutationLiteral);

void BM_Hash10(benchmark::State& state) {
  const std::vector<uint64_t> input = random_words(10);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tip5_jets::hash_fixed(std::span<const uint64_t, 10>(input.data(), 10)));
  }
}
BENCHMARK(BM_Hash10);

// 1,000 words take 101 permutations.
void BM_HashVarlen1000(benchmark::State& state) {
  const std::vector<uint64_t> input = random_words(1000);
  for (auto _ : state) benchmark::DoNotOptimize(tip5_jets::absorb_varlen(input));
}
BENCHMARK(BM_HashVarlen1000)->Unit(benchmark::kMicrosecond);

// 2^16 rows of step 10. A leaf is the hashable [%mary [1 [10 row]]]: the
// row's two blocks, then two pair hashes binding it to the noun hashes of 10
// and of 1, which are the same for every row and taken once. Then 2^16 - 1
// pair hashes: 5·2^16 + 1 permutations in all. "per_permutation" is the time
// divided by that count, to set beside BM_Permutation.
void BM_BuildMerkHeap(benchmark::State& state) {
  vm::interpreter::Context context(vm::mem::NockStack(uint64_t{1} << 24, 0), nullptr);
  constexpr uint64_t ROWS = uint64_t{1} << 16;
  constexpr uint64_t STEP = 10;
  constexpr double PERMUTATIONS = 5 * ROWS + 1;
  std::vector<uint64_t> data = random_words(ROWS * STEP);
  data.push_back(1);
  auto [atom, words] = vm::noun::IndirectAtom::new_zeroed(context.stack, data.size());
  std::copy(data.begin(), data.end(), words);
  const vm::noun::Noun mary = bench_support::tuple(
      context, {vm::noun::D(STEP), vm::noun::D(ROWS), atom.normalize_as_atom()});
  bench_support::run_jet(state, context, prover_jets::jets::merkle_jets::bp_build_merk_heap_jet,
                         bench_support::gate(context, mary));
  state.counters["per_permutation"] = benchmark::Counter(
      PERMUTATIONS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildMerkHeap)->Unit(benchmark::kMillisecond);

}  // namespace
