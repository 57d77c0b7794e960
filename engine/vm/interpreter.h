#pragma once
// The Nock interpreter: one context per interpreter instance, and `interpret`,
// which evaluates a formula against a subject on that context.
//
// An evaluation keeps its work on the context's NockStack: an explicit stack of
// fixed-size work entries in frames of two local slots (slot 0: the mean stack,
// a list of [tag clue] trace entries innermost first; slot 1: the head of the
// frame's trace records). Non-tail Nock 2 and 9 push a frame; tail calls reuse
// the entry's place. Only jets, hints and scry handlers re-enter `interpret`.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "vm/hamt.h"
#include "vm/interpreter/cancel.h"
#include "vm/interpreter/error.h"
#include "vm/jets/cold.h"
#include "vm/jets/hot.h"
#include "vm/jets/warm.h"
#include "vm/mem.h"
#include "vm/noun.h"
#include "vm/trace.h"

namespace vm::interpreter {

using noun::Noun;

// The host's printing hook.
class Slogger {
 public:
  virtual ~Slogger() = default;
  // Prints a tank (a Hoon print tree) at a priority.
  virtual void slog(mem::NockStack& stack, uint64_t priority, Noun tank) = 0;
  // Prints the text of a cord.
  virtual void flog(mem::NockStack& stack, Noun cord) = 0;
};

// One interpreter instance. It belongs to one thread; only the cancel token is
// shared. Every noun its fields refer to lives on `stack`.
struct Context {
  Context(mem::NockStack stack, std::unique_ptr<Slogger> slogger);

  // A new handle on this context's cancel token, for another thread.
  NockCancelToken cancel_token() const { return cancel; }

  mem::NockStack stack;
  // Null for a context that prints nothing (tools, tests).
  std::unique_ptr<Slogger> slogger;
  NockCancelToken cancel;
  // cold, warm and cache form the evaluation snapshot: a failed evaluation
  // puts back their values from its entry.
  jets::cold::Cold cold;
  jets::warm::Warm warm;
  jets::hot::Hot hot;
  // The memo cache; starts empty.
  hamt::Hamt<Noun> cache;
  // Scry handler gates, innermost first; 0 when none is installed.
  Noun scry_stack;
  // Absent while tracing is off.
  std::optional<trace::TraceInfo> trace_info;
  // Paths (as nouns) of the jets whose products are compared with their
  // formulas' on every call; used as a set.
  hamt::Hamt<Noun> test_jets;
};

using Result = std::expected<Noun, Error>;

// Evaluates `formula` against `subject`. The product, or the failure's nouns,
// are allocated in the caller's frame, which is again the current frame on
// return. On failure cold, warm and cache are back to their entry values.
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
