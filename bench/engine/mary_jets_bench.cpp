// The mary jets on matrices of 2^10 .. 2^14 rows of 3 Felts (9 words), called
// as the interpreter calls a door's arm: the matrix at axis 30 of the
// subject, the gate's sample at axis 6, each call in a frame of its own.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_support.h"
#include "prover_jets/jets/mary_jets.h"
#include "vm/interpreter.h"

namespace {

using vm::noun::D;
using vm::noun::Noun;

constexpr uint64_t P = 0xffff'ffff'0000'0001ULL;
constexpr uint64_t STEP = 9;

class MaryBench {
 public:
  explicit MaryBench(uint64_t rows) : context(vm::mem::NockStack(uint64_t{1} << 26, 0), nullptr) {
    std::mt19937_64 random(rows);
    const uint64_t words = STEP * rows;
    auto [atom, data] = vm::noun::IndirectAtom::new_zeroed(context.stack, words + 1);
    for (uint64_t i = 0; i < words; ++i) data[i] = random() % P;
    data[words] = 1;
    matrix = vm::noun::Cell::new_tuple(context.stack, {D(STEP), D(rows), atom.as_noun()});
  }

  Noun door_subject(Noun sample) {
    const Noun door = vm::noun::Cell::new_tuple(context.stack, {D(0), matrix, D(0)});
    return vm::noun::Cell::new_tuple(context.stack, {D(0), sample, door});
  }
  void run(benchmark::State& state, vm::jets::Jet jet, Noun subject) {
    bench_support::run_jet(state, context, jet, subject);
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }

  vm::interpreter::Context context;
  Noun matrix;
};

void BM_Transpose(benchmark::State& state) {
  MaryBench bench(static_cast<uint64_t>(state.range(0)));
  bench.run(state, prover_jets::jets::mary_jets::mary_transpose_jet, bench.door_subject(D(3)));
}

void BM_MaryToList(benchmark::State& state) {
  MaryBench bench(static_cast<uint64_t>(state.range(0)));
  bench.run(state, prover_jets::jets::mary_jets::mary_to_list_jet,
            vm::noun::Cell::new_tuple(bench.context.stack, {D(0), bench.matrix, D(0)}));
}

// One row cut from the middle: its cost must not grow with the matrix.
void BM_SnagOne(benchmark::State& state) {
  const auto rows = static_cast<uint64_t>(state.range(0));
  MaryBench bench(rows);
  bench.run(state, prover_jets::jets::mary_jets::snag_one_jet, bench.door_subject(D(rows / 2)));
}

void BM_Swag(benchmark::State& state) {
  const auto rows = static_cast<uint64_t>(state.range(0));
  MaryBench bench(rows);
  const Noun range = vm::noun::Cell::new_(bench.context.stack, D(rows / 4), D(rows / 2));
  bench.run(state, prover_jets::jets::mary_jets::mary_swag_jet, bench.door_subject(range));
}

BENCHMARK(BM_Transpose)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaryToList)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 14)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnagOne)->RangeMultiplier(4)->Range(1 << 10, 1 << 14);
BENCHMARK(BM_Swag)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMicrosecond);

}  // namespace
