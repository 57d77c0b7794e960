#include "nockhost/noun/ops.h"

namespace nockhost::noun::ops {

using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

vm::interpreter::Result slam(vm::interpreter::Context& context, Noun core, uint64_t axis, Noun sample,
                             app::metrics::SharedMetrics metrics) {
  vm::mem::NockStack& stack = context.stack;
  const Noun arm = D(axis);
  const Noun formula = Cell::new_tuple(
      stack, {D(8), Cell::new_tuple(stack, {D(9), arm, D(0), D(2)}), D(9), D(2), D(10),
              Cell::new_tuple(stack, {D(6), D(0), D(7)}), D(0), D(2)});
  const Noun subject = Cell::new_(stack, core, sample);
  metrics.reset();
  return vm::interpreter::interpret(context, subject, formula);
}

}  // namespace nockhost::noun::ops
