// The parser jets on long input: stir repeating a one-character rule over a
// text and folding the values into a list, in characters per second; and
// trip turning a cord into a tape, in bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_support.h"
#include "vm/interpreter.h"
#include "vm/jets/parse.h"

namespace {

using vm::interpreter::Context;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

constexpr uint64_t STACK_WORDS = uint64_t{1} << 28;

template <class... Parts>
Noun tuple(Context& context, Parts... parts) {
  return Cell::new_tuple(context.stack, {Noun(parts)...});
}

// A rule that consumes any one character and fails at the end of the text.
Noun any_character(Context& context) {
  const Noun after = tuple(context, tuple(context, D(0), D(24)), D(4), D(0), D(25));
  const Noun consume = tuple(context, after, tuple(context, D(1), D(0)), tuple(context, D(0), D(26)),
                             after, D(0), D(27));
  const Noun fail = tuple(context, tuple(context, D(0), D(12)), D(1), D(0));
  const Noun battery = tuple(context, D(6), tuple(context, D(3), D(0), D(13)), consume, fail);
  return tuple(context, battery, D(0), D(0));
}

void BM_StirFoldsEveryCharacter(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const auto length = static_cast<size_t>(state.range(0));
  const Noun text = vm::noun::tape(context.stack, std::string(length, 'x'));
  const Noun nail = tuple(context, tuple(context, D(1), D(1)), text);
  // join gives its sample back: the fold builds the list of characters.
  const Noun join = tuple(context, tuple(context, D(0), D(6)), D(0), D(0));
  const Noun outer = tuple(context, D(0), tuple(context, D(0), join, any_character(context)), D(0));
  const Noun subject = tuple(context, D(0), nail, outer);
  bench_support::run_jet(state, context, vm::jets::parse::jet_stir, subject);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StirFoldsEveryCharacter)->Arg(16)->Arg(1 << 10)->Arg(1 << 16);

void BM_Trip(benchmark::State& state) {
  Context context(vm::mem::NockStack(STACK_WORDS, 0), nullptr);
  const std::string bytes(static_cast<size_t>(state.range(0)), 'x');
  const Atom cord = Atom::from_le_bytes(
      context.stack, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  const Noun subject = tuple(context, D(0), cord, D(0));
  bench_support::run_jet(state, context, vm::jets::parse::jet_trip, subject);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Trip)->Arg(64)->Arg(1 << 16);

}  // namespace
