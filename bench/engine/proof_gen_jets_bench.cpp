// The proof-generation steps at the sizes of a proof: the base-field
// transform of one 2^20 polynomial, the column transforms of a table of 64
// columns of 2^16, and the DEEP composition of three tables of 64 columns of
// 2^14 with four composition pieces, the jets called as the interpreter calls
// them.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "prover_jets/form/math/bp_transform.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/jets/proof_gen_jets.h"
#include "vm/interpreter.h"

namespace {

using prover_jets::form::poly::Belt;
using vm::noun::D;
using vm::noun::Noun;

// Field modulus: inputs are taken mod P, so every word is a canonical value below it.
constexpr uint64_t P = 0xffff'ffff'0000'0001ULL;

// Owns the interpreter context the jets run in and a generator seeded with 42, so each run builds
// the same inputs.
class ProofBench {
 public:
  ProofBench() : context(vm::mem::NockStack(uint64_t{1} << 27, 0), nullptr) {}

  // The atom of `words` random canonical words and a top word 1.
  Noun data(uint64_t words) {
    auto [atom, out] = vm::noun::IndirectAtom::new_zeroed(context.stack, words + 1);
    for (uint64_t i = 0; i < words; ++i) out[i] = random() % P;
    // The top word 1 keeps the atom words + 1 long even when the last random words are zero.
    out[words] = 1;
    return atom;
  }
  // A mary [step len data] of step * len words; for example, mary(2^16, 64) takes 2^22 words.
  Noun mary(uint64_t step, uint64_t len) {
    return bench_support::tuple(context, {D(step), D(len), data(step * len)});
  }
  // [len data] with three words per element, as a Felt has.
  Noun fpoly(uint64_t len) { return bench_support::tuple(context, {D(len), data(3 * len)}); }
  Noun felt() {
    auto [atom, out] = vm::noun::IndirectAtom::new_zeroed(context.stack, 4);
    for (uint64_t i = 0; i < 3; ++i) out[i] = random() % P;
    out[3] = 1;
    return atom;
  }

  vm::interpreter::Context context;
  std::mt19937_64 random{42};
};

void BM_BpNtt(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  std::mt19937_64 random(1);
  std::vector<Belt> input(n);
  for (Belt& b : input) b = Belt(random() % P);
  std::vector<Belt> output(n);
  const Belt root = *Belt::ordered_root(n);
  // The input stays fixed and the output is overwritten each round, so every round does the same
  // transform.
  for (auto _ : state) {
    prover_jets::form::math::bp_transform::ntt(input, root, output);
    benchmark::DoNotOptimize(output.data());
  }
}

void BM_PrecomputeNtts(benchmark::State& state) {
  ProofBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
  // The sample is [table n 1], where the table holds 64 × n random words.
  const Noun sample = bench_support::tuple(bench.context, {bench.mary(n, 64), D(n), D(1)});
  bench_support::run_jet(state, bench.context,
                         prover_jets::jets::proof_gen_jets::precompute_ntts_jet,
                         bench_support::gate(bench.context, sample));
}

void BM_ComputeDeep(benchmark::State& state) {
  ProofBench bench;
  const auto n = static_cast<uint64_t>(state.range(0));
  const uint64_t tables = 3, columns = 64, pieces = 4;
  Noun trace_polys = D(0);
  // Three tables are consed onto the list, so the last one built is at its head.
  for (uint64_t t = 0; t < tables; ++t) {
    trace_polys = vm::noun::Cell::new_(bench.context.stack, bench.mary(n, columns), trace_polys);
  }
  Noun piece_list = D(0);
  for (uint64_t i = 0; i < pieces; ++i) {
    piece_list = vm::noun::Cell::new_(bench.context.stack, bench.fpoly(n), piece_list);
  }
  // 4 * 3 * 64 = 768 terms, so two of the fpolys below take 768 and 772 elements.
  const uint64_t terms = 4 * tables * columns;
  const Noun sample =
      bench_support::tuple(bench.context, {trace_polys, bench.fpoly(terms), piece_list,
                                           bench.fpoly(pieces), bench.fpoly(terms + pieces),
                                           bench.fpoly(tables), bench.felt(), bench.felt()});
  bench_support::run_jet(state, bench.context, prover_jets::jets::proof_gen_jets::compute_deep_jet,
                         bench_support::gate(bench.context, sample));
}

}  // namespace

// Registered after the namespace closes; the benchmark functions are still visible here because
// they are in the same file.
BENCHMARK(BM_BpNtt)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrecomputeNtts)->Arg(1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeDeep)->Arg(1 << 14)->Unit(benchmark::kMillisecond);
