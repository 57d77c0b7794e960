#pragma once
// What the engine benchmarks share: nouns built on a context's stack, and a
// timed loop whose every call runs in a stack frame of its own, so that the
// stack does not grow across iterations.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>

#include "vm/interpreter.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace bench_support {

inline vm::noun::Noun tuple(vm::interpreter::Context& context,
                            std::initializer_list<vm::noun::Noun> nouns) {
  return vm::noun::Cell::new_tuple(context.stack, nouns);
}

// The subject of a gate around `sample`, with an empty battery and context.
inline vm::noun::Noun gate(vm::interpreter::Context& context, vm::noun::Noun sample) {
  return tuple(context, {vm::noun::D(0), sample, vm::noun::D(0)});
}

// Times call() once an iteration, in a frame pushed and popped around it.
template <class Call>
void in_frames(benchmark::State& state, vm::mem::NockStack& stack, Call call) {
  for (auto _ : state) {
    stack.frame_push(0);
    benchmark::DoNotOptimize(call());
    stack.frame_pop();
  }
}

// Times evaluating `formula` on `subject`; a product other than `expected`
// fails the benchmark.
inline void run_formula(benchmark::State& state, vm::interpreter::Context& context,
                        vm::noun::Noun subject, vm::noun::Noun formula, uint64_t expected) {
  in_frames(state, context.stack, [&] {
    auto product = vm::interpreter::interpret(context, subject, formula);
    if (!product || product->raw() != expected) state.SkipWithError("wrong product");
    return product;
  });
}

// [8 [1 0] 8 [1 6 [5 [0 7] 4 0 6] [0 6] 9 2 [0 2] [4 0 6] 0 7] 9 2 0 1]:
// counts up from 0 to the subject minus one, one Nock 9 per step.
inline vm::noun::Noun decrement_formula(vm::interpreter::Context& c) {
  using vm::noun::D;
  const auto test = tuple(c, {D(5), tuple(c, {D(0), D(7)}), D(4), D(0), D(6)});
  const auto recurse =
      tuple(c, {D(9), D(2), tuple(c, {D(0), D(2)}), tuple(c, {D(4), D(0), D(6)}), D(0), D(7)});
  const auto arm = tuple(c, {D(6), test, tuple(c, {D(0), D(6)}), recurse});
  return tuple(c, {D(8), tuple(c, {D(1), D(0)}), D(8), vm::noun::Cell::new_(c.stack, D(1), arm),
                   D(9), D(2), D(0), D(1)});
}

inline void run_jet(benchmark::State& state, vm::interpreter::Context& context, vm::jets::Jet jet,
                    vm::noun::Noun subject) {
  in_frames(state, context.stack, [&] {
    auto product = jet(context, subject);
    if (!product) state.SkipWithError(("the jet failed: " + vm::jets::debug_string(product.error())).c_str());
    return product;
  });
}

}  // namespace bench_support
