#pragma once
// Virtual Nock: evaluating a formula so that a crash or a blocked scry comes
// back as a value instead of ending the caller, and rendering crash traces into
// printable tanks.
//
//   toon  [0 product]   the evaluation ended normally
//         [1 path]      it blocked on a scry of `path`
//         [2 trace]     it crashed; raw [tag payload] items, innermost first,
//                       until `mook` renders them into tanks
//   tank  [%leaf tape] | [%rose [mid open close] tanks]
//
// Whoever builds a context sets `hela_mook` as its renderer of the %hela hint
// (`context.mook`).

#include <optional>

#include "vm/interpreter.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::nock {

// Sample [[subject formula] scry-gate]: the toon of util::mink.
JetResult jet_mink(interpreter::Context& context, noun::Noun subject);
// Sample: a trap. Its product's unit: [0 product], or 0 when it blocked or crashed.
JetResult jet_mure(interpreter::Context& context, noun::Noun subject);
JetResult jet_mole(interpreter::Context& context, noun::Noun subject);
// Sample: a trap. [0 product], or [1 tanks] saying why it blocked or crashed.
JetResult jet_mute(interpreter::Context& context, noun::Noun subject);
JetResult jet_mule(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::nock

namespace vm::jets::nock::util {

// Evaluates `formula` against `subject` with `scry_gate` as the innermost scry
// handler and a memo cache of its own. Crashes and blocks come back as toons;
// non-deterministic failures and crashes of outer scry handlers pass on as
// errors. A crash of `scry_gate` itself becomes a deterministic exit.
interpreter::Result mink(interpreter::Context& context, noun::Noun subject, noun::Noun formula,
                         noun::Noun scry_gate);

// Renders the trace of a tone [2 trace] into [2 tanks], one tank per item, in
// trace order, or reversed when `reverse` is set. Any other tone, and [2 0],
// comes back unchanged. A malformed tone or item fails with a deterministic exit.
interpreter::Result mook(interpreter::Context& context, noun::Noun tone, bool reverse);

// `mook` in the shape of the %hela hint's renderer: none when rendering fails.
std::optional<noun::Noun> hela_mook(interpreter::Context& context, noun::Noun tone, bool reverse);

// [%rose ["/" "/" ~] leaves]: a path drawn as /a/b/c. BAIL_EXIT unless the
// path is a null-terminated list of atoms.
JetResult smyt(mem::NockStack& stack, noun::Noun path);
// One [%leaf tape] per path element.
JetResult smyt_help(mem::NockStack& stack, noun::Noun path);

// A scry gate that hands every read to the next handler out.
noun::Noun pass_thru_scry(mem::NockStack& stack);
// A scry gate that blocks every read.
noun::Noun null_scry(mem::NockStack& stack);

}  // namespace vm::jets::nock::util
