/*
 * Runs Nock virtually and turns failures into printable traces. mink saves the memo cache and scry
 * stack, pushes a scry gate, interprets, and restores both state pieces. It wraps the outcome as a
 * toon: [0 product], [1 noun] for a blocked scry, or [2 trace] for a deterministic crash. mook
 * walks a [2 trace] toon and turns each tagged item into a tank; smyt draws paths as /-separated
 * roses. The mink, mure/mole and mute/mule jets combine these with two ready-made gates: one that
 * forwards each scry to the enclosing handler, and one that answers every scry with 0.
 */
#include "vm/jets/nock.h"

#include <optional>
#include <string>

#include "vm/interpreter/hints.h"
#include "vm/jets/list/builder.h"
#include "vm/jets/parse.h"
#include "vm/jets/util.h"
#include "vm/panic.h"
#include "vm/ud.h"
#include "vm/unifying_equality.h"

namespace vm::jets::nock {
namespace {

using interpreter::exit_error;

using interpreter::Context;
using interpreter::Error;
using interpreter::Mote;
using mem::NockStack;
using noun::Atom;
using noun::Cell;
using noun::D;
using noun::Noun;

constexpr uint64_t TAG_LEAF = 0x6661656c;
constexpr uint64_t TAG_ROSE = 0x65736f72;
using interpreter::hints::TAG_HUNK;
using interpreter::hints::TAG_MEAN;
using interpreter::hints::TAG_SPOT;


// [%leaf tape]; the string_view overload builds the tape first.
Noun leaf(NockStack& stack, Noun tape) { return Cell::new_(stack, D(TAG_LEAF), tape); }
Noun leaf(NockStack& stack, std::string_view text) { return leaf(stack, noun::tape(stack, text)); }
// [%rose [mid open close] tanks]
Noun rose(NockStack& stack, Noun mid, Noun open, Noun close, Noun tanks) {
  return Cell::new_tuple(stack, {D(TAG_ROSE), Cell::new_tuple(stack, {mid, open, close}), tanks});
}

// The trap's product, run virtually with scries passed to the enclosing handler.
interpreter::Result run_trap(Context& context, Noun subject) {
  const auto trap = jets::util::slot(subject, 6);
  if (!trap) return std::unexpected(to_error(trap.error()));
  NockStack& stack = context.stack;
  // [9 2 0 1] takes the trap itself as the core and runs its arm at axis 2.
  const Noun arm = Cell::new_tuple(stack, {D(9), D(2), D(0), D(1)});
  // pass_thru_scry sends scries inside the trap on to whatever handler was active before.
  return util::mink(context, *trap, arm, util::pass_thru_scry(stack));
}

JetResult as_jet_result(const interpreter::Result& result) {
  // mink already wraps crashes and blocks into toons, so only errors it lets through arrive here,
  // as a failed jet.
  if (!result) return std::unexpected(JetErr::fail(result.error()));
  return *result;
}

// A %mean trap computes its own tank; whatever goes wrong in it is drawn as ####.
Noun mean_trap_tank(Context& context, Cell trap) {
  // The trap's head is run as the formula against the whole trap, under null_scry.
  const auto toon = util::mink(context, trap, trap.head(), util::null_scry(context.stack));
  // A non-deterministic error from mink also draws as ####; it is not propagated.
  if (!toon) return leaf(context.stack, "####");
  if (!toon->is_cell()) panic("+mink in +mook somehow returned atom " + noun::debug_string(*toon));
  const Cell outcome = toon->as_cell_unchecked();
  // Only [0 tank] counts; a blocked scry [1 …] or a crash [2 …] draws ####.
  if (outcome.head().raw() != 0) return leaf(context.stack, "####");
  return outcome.tail();
}

// [%rose [":" ~ ~] [(smyt path) [%leaf "<[l1 c1].[l2 c2]>"] ~]]
interpreter::Result spot_tank(NockStack& stack, Noun payload) {
  const auto path = jets::util::slot(payload, 2);
  const auto range = jets::util::slot(payload, 3);
  // The payload must be [path [[l1 c1] [l2 c2]]] with four atom numbers; any other shape exits.
  if (!path || !range || !range->is_cell()) return std::unexpected(exit_error());
  const Cell ends = range->as_cell_unchecked();
  if (!ends.head().is_cell() || !ends.tail().is_cell()) return std::unexpected(exit_error());
  const Cell from = ends.head().as_cell_unchecked();
  const Cell to = ends.tail().as_cell_unchecked();
  for (const Noun number : {from.head(), from.tail(), to.head(), to.tail()}) {
    if (!number.is_atom()) return std::unexpected(exit_error());
  }
  const auto drawn_path = util::smyt(stack, *path);
  if (!drawn_path) return std::unexpected(to_error(drawn_path.error()));
  // From [3 4] to [3 19], the text is <[3 4].[3 19]>.
  std::string text = "<[";
  ud::append(text, from.head().as_atom_unchecked());
  text += ' ';
  ud::append(text, from.tail().as_atom_unchecked());
  text += "].[";
  ud::append(text, to.head().as_atom_unchecked());
  text += ' ';
  ud::append(text, to.tail().as_atom_unchecked());
  text += "]>";
  const Noun colon = noun::tape(stack, ":");
  const Noun tanks = Cell::new_tuple(stack, {*drawn_path, leaf(stack, text), D(0)});
  // The rose has ":" between its items and no opener or closer.
  return rose(stack, colon, D(0), D(0), tanks);
}

// The tank of one raw trace item.
interpreter::Result item_tank(Context& context, Noun item) {
  NockStack& stack = context.stack;
  // Only a direct-atom tag can match a case; a cell item or an indirect tag is a malformed trace.
  if (!item.is_cell() || !item.as_cell_unchecked().head().is_direct()) {
    return std::unexpected(exit_error());
  }
  const uint64_t tag = item.as_cell_unchecked().head().raw();
  const Noun payload = item.as_cell_unchecked().tail();
  switch (tag) {
    case TAG_HUNK: {
      // Only the payload's tail is drawn, as a path; an atom payload gives the literal mook.hunk.
      if (!payload.is_cell()) return leaf(stack, "mook.hunk");
      const auto drawn = util::smyt(stack, payload.as_cell_unchecked().tail());
      if (!drawn) return std::unexpected(to_error(drawn.error()));
      return *drawn;
    }
    case TAG_MEAN: {
      // A cell payload is a trap that makes its own tank; an atom payload is a cord shown as a
      // leaf.
      if (payload.is_cell()) return mean_trap_tank(context, payload.as_cell_unchecked());
      const auto text = parse::util::trip(stack, payload.as_atom_unchecked());
      if (!text) return std::unexpected(to_error(text.error()));
      return leaf(stack, *text);
    }
    case TAG_SPOT: return spot_tank(stack, payload);
    default: {
      std::string text = "mook.";
      // An unknown tag is read as a cord, emitted byte by byte from its low end after "mook.".
      for (uint64_t bytes = tag; bytes != 0; bytes >>= 8) text += static_cast<char>(bytes & 0xff);
      return leaf(stack, std::string_view(text));
    }
  }
}

}  // namespace

JetResult jet_mink(Context& context, Noun subject) {
  const auto sample = jets::util::slot(subject, 6);
  // The sample is [[subject formula] scry-gate]; any other shape bails.
  if (!sample || !sample->is_cell()) return std::unexpected(BAIL_EXIT);
  const Cell parts = sample->as_cell_unchecked();
  if (!parts.head().is_cell()) return std::unexpected(BAIL_EXIT);
  const Cell computation = parts.head().as_cell_unchecked();
  return as_jet_result(
      util::mink(context, computation.head(), computation.tail(), parts.tail()));
}

JetResult jet_mure(Context& context, Noun subject) {
  const auto toon = run_trap(context, subject);
  if (!toon) return std::unexpected(JetErr::fail(toon.error()));
  // On success mink's toon is always a cell, so its head can be read unchecked. [0 product] is
  // returned whole, and any other toon becomes 0.
  if (toon->as_cell_unchecked().head().raw() == 0) return *toon;
  return D(0);
}

JetResult jet_mole(Context& context, Noun subject) { return jet_mure(context, subject); }

JetResult jet_mute(Context& context, Noun subject) {
  const auto toon = run_trap(context, subject);
  if (!toon) return std::unexpected(JetErr::fail(toon.error()));
  // false keeps the trace items in their recorded order.
  const auto rendered = util::mook(context, *toon, false);
  if (!rendered) return std::unexpected(JetErr::fail(rendered.error()));
  NockStack& stack = context.stack;
  const Cell outcome = rendered->as_cell_unchecked();
  switch (outcome.head().raw()) {
    case 0: return outcome;
    case 1: {
      // A blocked scry [1 path] becomes [1 (smyt path) ~]: a trace of one tank.
      const auto drawn = util::smyt(stack, outcome.tail());
      if (!drawn) return std::unexpected(drawn.error());
      return Cell::new_tuple(stack, {D(1), *drawn, D(0)});
    }
    // A rendered crash [2 tanks] is relabelled [1 tanks].
    case 2: return Cell::new_(stack, D(1), outcome.tail());
    default: panic("serf: mook: invalid toon");
  }
}

JetResult jet_mule(Context& context, Noun subject) { return jet_mute(context, subject); }

}  // namespace vm::jets::nock

namespace vm::jets::nock::util {

interpreter::Result mink(Context& context, Noun subject, Noun formula, Noun scry_gate) {
  NockStack& stack = context.stack;
  const hamt::Hamt<Noun> saved_cache = context.cache;
  Noun saved_scry_stack = context.scry_stack;
  context.cache = hamt::Hamt<Noun>::new_(stack);
  context.scry_stack = Cell::new_(stack, scry_gate, saved_scry_stack);

  const auto outcome = interpreter::interpret(context, subject, formula);
  // The scry stack is restored per case instead. ScryCrashed must first compare the current stack
  // with the saved one.
  context.cache = saved_cache;
  if (outcome) {
    context.scry_stack = saved_scry_stack;
    return Cell::new_(stack, D(0), *outcome);
  }
  const Error& error = outcome.error();
  switch (error.kind()) {
    case Error::Kind::ScryBlocked:
      context.scry_stack = saved_scry_stack;
      return Cell::new_(stack, D(1), error.noun());
    case Error::Kind::Deterministic:
      context.scry_stack = saved_scry_stack;
      return Cell::new_(stack, D(2), error.noun());
    case Error::Kind::NonDeterministic:
      context.scry_stack = saved_scry_stack;
      // Non-deterministic errors are not caught here; they leave this virtual layer unchanged.
      return outcome;
    case Error::Kind::ScryCrashed:
      // A handler that crashes leaves the stack as it was below itself: our
      // saved stack exactly when it was our own gate.
      if (unifying_equality::unifying_equality(stack, &context.scry_stack, &saved_scry_stack)) {
        // The crash came from this call's own gate, so the caller sees a deterministic exit.
        // Otherwise the error keeps rising to the layer whose gate failed.
        return std::unexpected(Error::deterministic(Mote::Exit, error.noun()));
      }
      return outcome;
  }
  return outcome;
}

interpreter::Result mook(Context& context, Noun tone, bool reverse) {
  if (!tone.is_cell()) return std::unexpected(exit_error());
  const Cell toon = tone.as_cell_unchecked();
  if (!toon.head().is_direct()) return std::unexpected(exit_error());
  Noun trace = toon.tail();
  // Only [2 trace] with a nonempty trace is rendered; [0 …], [1 …] and [2 ~] come back as given.
  if (toon.head().raw() != 2 || trace.raw() == 0) return tone;
  if (!trace.is_cell()) return std::unexpected(exit_error());

  NockStack& stack = context.stack;
  // Forward order appends through ListBuilder. Reverse order conses onto reversed, so the first
  // item ends up last.
  list::builder::ListBuilder in_order;
  Noun reversed = D(0);
  for (; trace.is_cell(); trace = trace.as_cell_unchecked().tail()) {
    const auto tank = item_tank(context, trace.as_cell_unchecked().head());
    if (!tank) return tank;
    if (reverse) {
      reversed = Cell::new_(stack, *tank, reversed);
    } else {
      in_order.append(stack, *tank);
    }
  }
  // The trace must end in ~; an improper list exits even after items have been drawn.
  if (trace.raw() != 0) return std::unexpected(exit_error());
  return Cell::new_(stack, D(2), reverse ? reversed : in_order.list());
}

JetResult smyt(NockStack& stack, Noun path) {
  const auto leaves = smyt_help(stack, path);
  if (!leaves) return leaves;
  const Noun slash = noun::tape(stack, "/");
  // "/" serves as both separator and opener, with no closer.
  return rose(stack, slash, slash, D(0), *leaves);
}

JetResult smyt_help(NockStack& stack, Noun path) {
  list::builder::ListBuilder leaves;
  for (; path.is_cell(); path = path.as_cell_unchecked().tail()) {
    const Noun element = path.as_cell_unchecked().head();
    // Each element must be an atom, turned into text by trip. A cell element, or a list not ending
    // in ~, gives BAIL_EXIT.
    if (!element.is_atom()) return std::unexpected(BAIL_EXIT);
    const auto text = parse::util::trip(stack, element.as_atom_unchecked());
    if (!text) return text;
    leaves.append(stack, leaf(stack, *text));
  }
  if (path.raw() != 0) return std::unexpected(BAIL_EXIT);
  return leaves.list();
}

std::optional<Noun> hela_mook(Context& context, Noun tone, bool reverse) {
  const auto toon = mook(context, tone, reverse);
  // Any error from mook, including a malformed toon, becomes nullopt.
  return toon ? std::optional<Noun>(*toon) : std::nullopt;
}

Noun pass_thru_scry(NockStack& stack) {
  // [12 [0 2] [0 3]] asks the next handler out; the answer comes back as [0 [0 answer]].
  const Noun read = Cell::new_tuple(stack, {D(12), Cell::new_(stack, D(0), D(2)),
                                            Cell::new_(stack, D(0), D(3))});
  // wrap is [2 [0 6] [1 read]]: it runs read with the gate's sample, the scry request, as its
  // subject.
  const Noun wrap = Cell::new_tuple(stack, {D(2), Cell::new_(stack, D(0), D(6)),
                                            Cell::new_(stack, D(1), read)});
  const Noun constant_zero = Cell::new_(stack, D(1), D(0));
  // Run as a formula, the whole battery conses constant zeros around wrap's result. Sample and
  // context, at axes 6 and 7, are [0 0] and 0.
  const Noun battery =
      Cell::new_tuple(stack, {constant_zero, Cell::new_(stack, constant_zero, wrap)});
  return Cell::new_tuple(stack, {battery, Cell::new_(stack, D(0), D(0)), D(0)});
}

Noun null_scry(NockStack& stack) {
  // The battery [1 0] always produces 0, so every scry gets 0 as its answer.
  return Cell::new_tuple(stack, {Cell::new_(stack, D(1), D(0)), Cell::new_(stack, D(0), D(0)),
                                 D(0)});
}

}  // namespace vm::jets::nock::util
