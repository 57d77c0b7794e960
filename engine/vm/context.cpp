/*
 * Builds a context whose scry stack starts as 0 (no handler), and moves the memo cache and the
 * cold and warm jet state into the frame below.
 */
#include "vm/context.h"

#include <utility>

namespace vm::interpreter {

Context::Context(mem::NockStack stack, std::unique_ptr<Slogger> slogger)
    : stack(std::move(stack)), slogger(std::move(slogger)), scry_stack(noun::D(0)) {}

void preserve(Context& context) {
  hamt::preserve(context.cache, context.stack);
  jets::cold::preserve(context.cold, context.stack);
  jets::warm::preserve(context.warm, context.stack);
}

}  // namespace vm::interpreter
