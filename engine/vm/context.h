#pragma once
// The state of one interpreter instance: its NockStack, the jet dashboard
// (cold, warm, hot), the memo cache, the scry handlers, the host's hooks and
// the count of native re-entries. Jets, hints and the kernel host read and
// change it; `vm/interpreter.h` evaluates on it.
//
// Every noun a context refers to lives on its stack. A frame that pops moves
// what outlives it into the frame below with `preserve`; an evaluation that
// fails puts back the dashboard and cache it started with (`Snapshot`).

#include <cstdint>
#include <memory>
#include <optional>

#include "vm/hamt.h"
#include "vm/interpreter/cancel.h"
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

struct Context;

// The crash-trace renderer %hela prints through: a toon for the tone
// [2 trace], trace entries taken in reverse when `reverse` is set; none when
// rendering fails.
using Mook = std::optional<Noun> (*)(Context& context, Noun tone, bool reverse);

// How deep evaluations may nest through native calls (jets, hints, scry
// handlers, test jets), each of which re-enters the interpreter on the native
// stack. Past it an evaluation fails with %meme. A level takes a few KiB of
// native stack in an optimised build and several times that under
// AddressSanitizer, whose redzones pad every frame, so the limit stays far
// inside the serf's 8 MiB stack in both.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr uint32_t MAX_NESTING = 200;
#else
inline constexpr uint32_t MAX_NESTING = 1000;
#endif

// One interpreter instance. It belongs to one thread; only the cancel token is
// shared.
struct Context {
  Context(mem::NockStack stack, std::unique_ptr<Slogger> slogger);

  // A new handle on this context's cancel token, for another thread.
  NockCancelToken cancel_token() const { return cancel; }

  mem::NockStack stack;
  // Null for a context that prints nothing (tools, tests).
  std::unique_ptr<Slogger> slogger;
  // Set by whoever builds the context; null: %hela prints nothing.
  Mook mook = nullptr;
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
  // Evaluations running on the native stack right now (see MAX_NESTING).
  uint32_t nesting = 0;
};

// Counts one native re-entry while it lives; `entered()` is false, and
// nothing is counted, when MAX_NESTING evaluations are running already.
class Nesting {
 public:
  explicit Nesting(Context& context) : context_(context), entered_(context.nesting < MAX_NESTING) {
    if (entered_) ++context_.nesting;
  }
  ~Nesting() {
    if (entered_) --context_.nesting;
  }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

  bool entered() const { return entered_; }

 private:
  Context& context_;
  bool entered_;
};

// Copies what the top frame registered or memoised (cold, warm, cache) into
// the frame below, before that frame pops.
void preserve(Context& context);

// The context words a failed evaluation puts back.
class Snapshot {
 public:
  explicit Snapshot(const Context& context)
      : cold_(context.cold), warm_(context.warm), cache_(context.cache) {}
  void restore(Context& context) const {
    context.cold = cold_;
    context.warm = warm_;
    context.cache = cache_;
  }

 private:
  jets::cold::Cold cold_;
  jets::warm::Warm warm_;
  hamt::Hamt<Noun> cache_;
};

}  // namespace vm::interpreter
