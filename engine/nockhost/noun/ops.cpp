/*
 * Builds the Nock formula that slams an arm of a core with a new sample, then runs it against
 * [core sample] under two log spans: one for the whole call and one for the interpretation alone.
 */
#include "nockhost/noun/ops.h"

#include "vm/log.h"

namespace nockhost::noun::ops {

namespace {

const vm::log::SpanMetadata SLAM_SPAN{"slam", "nockhost::noun::ops", vm::log::Level::Info};
const vm::log::SpanMetadata INTERPRET_SPAN{"interpret", "nockhost::noun::ops", vm::log::Level::Debug};

}  // namespace

using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

vm::interpreter::Result slam(vm::interpreter::Context& context, Noun core, uint64_t axis, Noun sample) {
  const vm::log::ScopedSpan span(SLAM_SPAN);
  vm::mem::NockStack& stack = context.stack;
  const Noun arm = D(axis);
  // Opcode 8 pushes the gate that arm `axis` of the core (0 2) makes. Then 10 [6 0 7] writes the
  // original sample (axis 7 of [gate [core sample]]) into the gate's sample slot, and 9 2 fires
  // arm 2.
  const Noun formula = Cell::new_tuple(
      stack, {D(8), Cell::new_tuple(stack, {D(9), arm, D(0), D(2)}), D(9), D(2), D(10),
              Cell::new_tuple(stack, {D(6), D(0), D(7)}), D(0), D(2)});
  const Noun subject = Cell::new_(stack, core, sample);
  const vm::log::ScopedSpan interpreting(INTERPRET_SPAN);
  return vm::interpreter::interpret(context, subject, formula);
}

}  // namespace nockhost::noun::ops
