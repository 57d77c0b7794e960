// The jet dashboard's costs: the warm-state lookup at Nock 9 (hit, miss, and
// the empty state most formulas meet), a %memo hit, and a Nock-9 loop with and
// without a populated warm state.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "bench_support.h"
#include "vm/interpreter.h"
#include "vm/jets/hot.h"
#include "vm/jets/warm.h"

namespace {

using bench_support::tuple;
using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

constexpr uint64_t STACK_WORDS = uint64_t{1} << 30;
constexpr uint64_t TAG_MEMO = 0x6f6d656d;

JetResult increment(Context& context, Noun subject) {
  const Noun sample = subject.as_cell_unchecked().tail().as_cell_unchecked().head();
  return vm::interpreter::inc(context.stack, sample.as_atom_unchecked());
}

constexpr vm::jets::hot::HotPathElement INC_PATH[] = {vm::jets::hot::k138, "one", "two", "inc"};
constexpr vm::jets::hot::HotEntry ROWS[] = {{INC_PATH, 1, increment}};

// A context whose cold state holds root [%k 138] / one / two / inc and whose
// warm state jets the gate [[4 0 6] sample two].
struct Dashboard {
  Dashboard() : context(vm::mem::NockStack(STACK_WORDS, 0), nullptr) {
    auto& c = context;
    const Noun root = tuple(c, {tuple(c, {D(1), D(42)}), D(0)});
    const Noun one = tuple(c, {tuple(c, {D(1), D(1)}), D(0), root});
    two = tuple(c, {tuple(c, {D(1), D(2)}), D(0), one});
    c.cold.register_(c.stack, root, D(0), tuple(c, {D(0x6b), D(138)}));
    c.cold.register_(c.stack, one, D(7), D(0x656e6f));
    c.cold.register_(c.stack, two, D(7), D(0x6f7774));
    c.cold.register_(c.stack, gate(0), D(7), D(0x636e69));
    c.hot = vm::jets::hot::Hot::init(c.stack, ROWS);
    c.warm = vm::jets::warm::Warm::init(c.stack, c.cold, c.hot, c.test_jets);
  }
  Noun gate(uint64_t sample) {
    return tuple(context, {tuple(context, {D(4), D(0), D(6)}), D(sample), two});
  }

  Context context;
  Noun two;
};

void find_jet(benchmark::State& state, bool hit, bool empty) {
  Dashboard dashboard;
  auto& c = dashboard.context;
  if (empty) c.warm = {};
  Noun core = dashboard.gate(5);
  Noun formula = hit ? tuple(c, {D(4), D(0), D(6)}) : tuple(c, {D(4), D(0), D(7)});
  for (auto _ : state) {
    const auto found = c.warm.find_jet(c.stack, core, formula);
    if (found.has_value() != hit) state.SkipWithError("wrong lookup");
    benchmark::DoNotOptimize(found);
  }
}
void BM_FindJetHit(benchmark::State& state) { find_jet(state, true, false); }
void BM_FindJetMiss(benchmark::State& state) { find_jet(state, false, false); }
void BM_FindJetEmpty(benchmark::State& state) { find_jet(state, false, true); }
BENCHMARK(BM_FindJetHit);
BENCHMARK(BM_FindJetMiss);
BENCHMARK(BM_FindJetEmpty);

// A second evaluation of [11 [%memo 1 0] body] on the same subject: one
// evaluation entry, a key cell and a trie lookup.
void BM_MemoHit(benchmark::State& state) {
  Dashboard dashboard;
  auto& c = dashboard.context;
  const Noun body = tuple(c, {D(9), D(2), D(1), dashboard.gate(5)});
  const Noun formula = tuple(c, {D(11), tuple(c, {D(TAG_MEMO), D(1), D(0)}), body});
  const Noun subject = tuple(c, {D(1), D(2)});
  if (!vm::interpreter::interpret(c, subject, formula)) state.SkipWithError("failed");
  bench_support::in_frames(state, c.stack,
                           [&] { return vm::interpreter::interpret(c, subject, formula); });
}
BENCHMARK(BM_MemoHit);

// The decrement loop, one Nock 9 per step: with an empty warm state, and with
// the dashboard's warm state, where every step's lookup misses.
void decrement_loop(benchmark::State& state, bool empty) {
  Dashboard dashboard;
  auto& c = dashboard.context;
  if (empty) c.warm = {};
  const Noun formula = bench_support::decrement_formula(c);
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  bench_support::run_formula(state, c, D(n), formula, n - 1);
  state.counters["nock9/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_Nock9EmptyWarm(benchmark::State& state) { decrement_loop(state, true); }
void BM_Nock9MissingWarm(benchmark::State& state) { decrement_loop(state, false); }
BENCHMARK(BM_Nock9EmptyWarm)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nock9MissingWarm)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
