/*
 * Builds the interpreter context a serf runs on, allocating everything on the given stack in its
 * current frame. The memo cache and test-jet set start empty, each test-jet path is copied from
 * its slab onto that stack, and the warm jet state is derived last from the cold state, the hot
 * rows and that set.
 */
#include "nockhost/utils.h"

#include <memory>
#include <utility>

#include "nockhost/utils/slogger.h"

namespace nockhost::utils {

using vm::hamt::Hamt;
using vm::noun::Noun;

vm::interpreter::Context create_context(vm::mem::NockStack stack,
                                        std::span<const vm::jets::hot::HotEntry> hot_rows,
                                        vm::jets::cold::Cold cold,
                                        std::optional<vm::trace::TraceInfo> trace_info,
                                        std::vector<noun::slab::NounSlab> test_jets) {
  vm::interpreter::Context context(std::move(stack), std::make_unique<slogger::HostSlogger>());
  vm::mem::NockStack& on = context.stack;
  context.cache = Hamt<Noun>::new_(on);
  context.test_jets = Hamt<Noun>::new_(on);
  for (noun::slab::NounSlab& slab : test_jets) {
    Noun path = std::move(slab).copy_to_stack(on);
    // Each path maps to 0, and inserting a path already present only replaces its value, so the
    // set holds duplicates once.
    context.test_jets = context.test_jets.insert(on, &path, vm::noun::D(0));
  }
  test_jets.clear();
  context.hot = vm::jets::hot::Hot::init(on, hot_rows);
  context.cold = cold;
  // Warm is built only after hot, cold and test_jets are all set, since it reads all three.
  context.warm = vm::jets::warm::Warm::init(on, context.cold, context.hot, context.test_jets);
  context.trace_info = std::move(trace_info);
  return context;
}

}  // namespace nockhost::utils
