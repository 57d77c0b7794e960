#pragma once
// The Nock interpreter: one context per interpreter instance, and `interpret`,
// which evaluates a formula against a subject on that context.
//
// The context's state is declared in vm/context.h.
//
// An evaluation keeps its work on the context's NockStack: an explicit stack of
// fixed-size work entries in frames of two local slots (slot 0: the mean stack,
// a list of [tag clue] trace entries innermost first; slot 1: the head of the
// frame's trace records). Non-tail Nock 2 and 9 push a frame; tail calls reuse
// the entry's place. Only jets, hints and scry handlers re-enter `interpret`.

#include <expected>

#include "vm/context.h"
#include "vm/interpreter/error.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {

using noun::Noun;

using Result = std::expected<Noun, Error>;

// Evaluates `formula` against `subject`. The product, or the failure's nouns,
// are allocated in the caller's frame, which is again the current frame on
// return. On failure cold, warm and cache are back to their entry values.
// Called while MAX_NESTING evaluations are running, it fails with %meme.
Result interpret(Context& context, Noun subject, Noun formula);

// The atom plus one.
noun::Atom inc(mem::NockStack& stack, noun::Atom atom);

// Puts a [tag clue] entry on the mean stack of the current evaluation frame.
void mean_push(mem::NockStack& stack, Noun entry);
// Drops the innermost mean-stack entry; false when the mean stack is empty.
bool mean_pop(mem::NockStack& stack);
// The mean stack of the current evaluation frame, innermost entry first.
Noun mean_stack(mem::NockStack& stack);

}  // namespace vm::interpreter
