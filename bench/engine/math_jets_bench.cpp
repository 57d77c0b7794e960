// Calls per second of the arithmetic jets on direct atoms (the kernel's usual
// path, which allocates nothing but a widened result) and on atoms of n words,
// and of peg and the %ud rendering of scow.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "vm/interpreter.h"
#include "vm/jets/form.h"
#include "vm/jets/math.h"
#include "vm/jets/tree.h"

namespace {

using bench_support::run_jet;
using vm::interpreter::Context;
using vm::jets::Jet;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

constexpr uint64_t STACK_WORDS = uint64_t{1} << 24;

// An atom of `words` words whose top byte is `top`.
Atom filler(Context& context, uint64_t words, uint8_t top = 0xff) {
  std::vector<uint8_t> bytes(words * 8);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  bytes.back() = top;
  return Atom::from_le_bytes(context.stack, bytes);
}

Noun pair_gate(Context& context, Noun a, Noun b) {
  return bench_support::gate(context, Cell::new_(context.stack, a, b));
}

template <Jet J>
void BM_Direct(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  run_jet(state, context, J, pair_gate(context, D(0x1234'5678'9abc), D(0x2'0000'0001)));
}
BENCHMARK(BM_Direct<vm::jets::math::jet_add>)->Name("BM_Direct/add");
BENCHMARK(BM_Direct<vm::jets::math::jet_mul>)->Name("BM_Direct/mul");
BENCHMARK(BM_Direct<vm::jets::math::jet_div>)->Name("BM_Direct/div");
BENCHMARK(BM_Direct<vm::jets::math::jet_lth>)->Name("BM_Direct/lth");
BENCHMARK(BM_Direct<vm::jets::tree::jet_peg>)->Name("BM_Direct/peg");

// Both operands n words long, the second the smaller; a divisor half as long.
template <Jet J>
void BM_Words(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const auto words = static_cast<uint64_t>(state.range(0));
  const uint64_t second = J == vm::jets::math::jet_div ? words / 2 : words;
  run_jet(state, context, J, pair_gate(context, filler(context, words), filler(context, second, 0x7f)));
}
BENCHMARK(BM_Words<vm::jets::math::jet_add>)->Name("BM_Words/add")->Arg(2)->Arg(64);
BENCHMARK(BM_Words<vm::jets::math::jet_sub>)->Name("BM_Words/sub")->Arg(2)->Arg(64);
BENCHMARK(BM_Words<vm::jets::math::jet_mul>)->Name("BM_Words/mul")->Arg(2)->Arg(64);
BENCHMARK(BM_Words<vm::jets::math::jet_div>)->Name("BM_Words/div")->Arg(2)->Arg(64);

void BM_ScowUd(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const Noun atom = state.range(0) == 0 ? Noun(D(1'234'567)) : Noun(filler(context, 2));
  run_jet(state, context, vm::jets::form::jet_scow, pair_gate(context, D(vm::jets::form::util::AURA_UD), atom));
}
BENCHMARK(BM_ScowUd)->Arg(0)->Arg(2);

}  // namespace
