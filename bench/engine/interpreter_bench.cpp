// Evaluation speed of the interpreter on two loops written in plain Nock: the
// decrement loop (tail calls, constant frames) and a non-tail recursion (one
// frame per call).
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "bench_support.h"
#include "vm/interpreter.h"

namespace {

using bench_support::run_formula;
using bench_support::tuple;
using vm::interpreter::Context;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

// 2^31 words; the mapping only costs what is touched.
constexpr uint64_t STACK_WORDS = uint64_t{1} << 31;

void BM_DecrementLoop(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const Noun formula = bench_support::decrement_formula(context);
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  run_formula(state, context, D(n), formula, n - 1);
  // Each step evaluates 12 formulas: 6, 5, 0, 4, 0, 9, a cons of 0 and a cons
  // of 4, 0 and 0.
  state.counters["formulas/s"] =
      benchmark::Counter(static_cast<double>(n) * 12, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecrementLoop)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// Core [arm [counter limit]] whose arm gives limit - counter by recursing in
// non-tail position: [6 [5 [0 6] [0 7]] [1 0] [4 9 2 [0 2] [4 0 6] [0 7]]].
void BM_NonTailRecursion(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  auto& c = context;
  const Noun recurse =
      tuple(c, {D(9), D(2), tuple(c, {D(0), D(2)}), tuple(c, {D(4), D(0), D(6)}), D(0), D(7)});
  const Noun arm = tuple(c, {D(6), tuple(c, {D(5), tuple(c, {D(0), D(6)}), D(0), D(7)}),
                             tuple(c, {D(1), D(0)}), Cell::new_(c.stack, D(4), recurse)});
  const uint64_t depth = static_cast<uint64_t>(state.range(0));
  const Noun core = tuple(c, {arm, D(0), D(depth)});
  const Noun formula = tuple(c, {D(9), D(2), D(0), D(1)});
  run_formula(state, context, core, formula, depth);
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(depth), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NonTailRecursion)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
