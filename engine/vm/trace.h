#pragma once
// Execution tracing. While a context holds a TraceInfo, the interpreter records
// every call of a registered (jet-dashboard) core by the core's path, and the
// kernel host records whole events; both go to the TraceInfo's backend.
//
// A call's record is a TraceEntry on the interpreter frame that made the call.
// Each frame keeps the head of its own chain in local slot 1, so the records of
// a frame are written when the frame is left and die with it.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "vm/mem.h"
#include "vm/noun.h"
#include "vm/trace/filter.h"

namespace vm::interpreter {
struct Context;
}

namespace vm::trace {

// A reading of the monotonic clock.
struct Instant {
  uint64_t secs;
  uint32_t nanos;
};
Instant monotonic_now();
// Whole microseconds from `from` to `to`; 0 when `to` is earlier.
uint64_t micros_between(Instant from, Instant to);

// One record: four words in the frame that made the call.
struct TraceEntry {
  TraceEntry* previous;  // null at the end of the chain
  noun::Noun path;
  union {
    Instant start;     // the trace-event file: when the call began
    uint64_t span_id;  // the event logger: the span opened for the call
  };
};
static_assert(sizeof(TraceEntry) == 32);

// The local slot of an interpreter frame that holds its chain head.
inline constexpr uint64_t ENTRY_LOCAL = 1;
// The top frame's chain (null when empty).
TraceEntry* frame_entries(mem::NockStack& stack);
// Allocates an entry for `path` in the top frame and makes it the chain head;
// the caller fills in the start or the span.
TraceEntry& push_entry(mem::NockStack& stack, noun::Noun path);

// A failed write of the trace file.
struct IoError {
  int os_code;  // errno, or 0 for a failure of our own
  std::string message;
};
// "Os { code: 28, message: \"No space left on device\" }", or
// "WriteZero { message: \"failed to write whole buffer\" }".
std::string debug_string(const IoError& error);
using IoResult = std::expected<void, IoError>;

class TraceBackend {
 public:
  virtual ~TraceBackend() = default;
  // Starts a record for a call of the core at `path` in the top frame.
  virtual void append_trace(mem::NockStack& stack, noun::Noun path) = 0;
  // Writes the records of the chain from `entries` back through its predecessors.
  virtual IoResult write_nock_trace(mem::NockStack& stack, TraceEntry* entries) = 0;
  // Writes one kernel-host event named `name` that began at `start`.
  virtual IoResult write_serf_trace(std::string_view name, Instant start) = 0;
  // Writes the opening metadata of the output.
  virtual IoResult write_metadata() = 0;
};

// A context's trace set-up.
struct TraceInfo {
  std::unique_ptr<TraceBackend> backend;
  std::unique_ptr<filter::TraceFilter> filter;  // null: every call is recorded
};

// The bytes of an atom without its high zero bytes; `scratch` holds a direct
// atom's word while the view is in use.
std::string_view significant_bytes(const noun::Atom& atom, uint64_t& scratch);

// The longest prefix of `bytes` that is valid UTF-8.
std::string_view valid_utf8_prefix(std::string_view bytes);

// A path as text: "/" and the bytes of each atom element, "/", the name and
// the %ud version of each [name version] element; other elements add nothing.
// [[%k 138] %one %two] gives "/k138/one/two".
std::string path_text(noun::Noun path);
// The same text as a cord on the stack (0 for an empty path).
noun::Atom path_to_cord(mem::NockStack& stack, noun::Noun path);

// The interpreter's and the host's hooks. Each is fatal when the context has no
// trace set-up: callers test `context.trace_info` first, so tracing costs
// nothing while it is off. A failed write is reported through the print hook
// and switches tracing off for good.

// Records a call of the core at `path` in the top frame, unless the filter
// declines it.
void record_call(interpreter::Context& context, noun::Noun path);
// Writes the records of the top frame (the interpreter calls this as it leaves
// a frame, before anything is preserved out of it).
void write_frame_trace_safe(interpreter::Context& context);
// Writes a kernel-host event named `name` that began at `start`.
void write_serf_trace_safe(interpreter::Context& context, std::string_view name, Instant start);

}  // namespace vm::trace
