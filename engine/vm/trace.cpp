/*
 * Supports call tracing: monotonic timestamps, a chain of trace entries per frame kept in a
 * NockStack local slot, rendering of a path noun as slash-separated text, and hooks that pass
 * calls and frame traces to the set-up's backend. Every hook reaches the set-up through
 * trace_info, which panics when there is none. A failed write resets the whole set-up, so any hook
 * called after that panics until a new one is installed.
 */
#include "vm/trace.h"

#include <time.h>

#include <cstring>

#include "vm/flog.h"
#include "vm/context.h"
#include "vm/debug.h"
#include "vm/panic.h"
#include "vm/ud.h"
#include "vm/utf8.h"

namespace vm::trace {
namespace {

TraceInfo& trace_info(interpreter::Context& context) {
  if (!context.trace_info) panic("tracing hook called without a trace set-up");
  return *context.trace_info;
}

// Reports a failed write and drops the whole set-up, backend and filter.
void switch_off_after(interpreter::Context& context, const IoResult& written,
                      std::string_view what) {
  if (written) return;
  flog::flog(context, "\rserf: error writing ", what,
             " trace to file: ", debug_string(written.error()));
  context.trace_info.reset();
}

}  // namespace

Instant monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return {static_cast<uint64_t>(now.tv_sec), static_cast<uint32_t>(now.tv_nsec)};
}

uint64_t micros_between(Instant from, Instant to) {
  // An end before the start gives 0 instead of wrapping the unsigned subtraction.
  if (to.secs < from.secs || (to.secs == from.secs && to.nanos < from.nanos)) return 0;
  // The sum is taken in 64 bits, so a smaller end nanosecond count borrows from the seconds: from
  // {1, 900000000} to {2, 100000000} gives 1000000000 + 100000000 - 900000000 = 200000000 ns,
  // which is 200000 µs.
  const uint64_t nanos = (to.secs - from.secs) * 1'000'000'000 + to.nanos - from.nanos;
  return nanos / 1000;
}

TraceEntry* frame_entries(mem::NockStack& stack) {
  return reinterpret_cast<TraceEntry*>(*stack.local_pointer(ENTRY_LOCAL));
}

TraceEntry& push_entry(mem::NockStack& stack, noun::Noun path) {
  // raw_alloc counts words, hence the division by 8.
  auto* entry = reinterpret_cast<TraceEntry*>(stack.raw_alloc(sizeof(TraceEntry) / 8));
  // The new entry links to the frame's current head and then becomes the head, so the chain runs
  // newest first.
  entry->previous = frame_entries(stack);
  entry->path = path;
  *stack.local_pointer(ENTRY_LOCAL) = reinterpret_cast<uint64_t>(entry);
  return *entry;
}

std::string debug_string(const IoError& error) {
  using debug::Debug;
  if (error.os_code == 0) return Debug::record("WriteZero", {{"message", Debug::quoted(error.message)}}).render();
  return Debug::record("Os", {{"code", Debug::leaf(std::to_string(error.os_code))},
                              {"message", Debug::quoted(error.message)}})
      .render();
}

std::string_view significant_bytes(const noun::Atom& atom, uint64_t& scratch) {
  const uint8_t* bytes;
  size_t length;
  if (atom.is_direct()) {
    // A direct atom is copied into the caller's scratch word so its bytes can be viewed; the
    // returned view points into scratch and lasts only until scratch is reused.
    scratch = atom.as_noun().raw();
    bytes = reinterpret_cast<const uint8_t*>(&scratch);
    length = sizeof scratch;
  } else {
    const auto words = atom.as_indirect()->as_bytes();
    bytes = words.data();
    length = words.size();
  }
  while (length > 0 && bytes[length - 1] == 0) --length;
  return {reinterpret_cast<const char*>(bytes), length};
}

std::string_view valid_utf8_prefix(std::string_view bytes) {
  const std::span data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  size_t at = 0;
  while (at < data.size()) {
    const utf8::Sequence sequence = utf8::sequence_at(data, at);
    // The prefix ends just before the first sequence that is not well formed.
    if (sequence.form != utf8::Sequence::Form::WellFormed) break;
    at += sequence.length;
  }
  return bytes.substr(0, at);
}

std::string path_text(noun::Noun path) {
  std::string text;
  uint64_t scratch;
  // Only the list's elements are read; its terminating atom is ignored.
  for (; path.is_cell(); path = path.as_cell_unchecked().tail()) {
    const noun::Noun element = path.as_cell_unchecked().head();
    if (element.is_atom()) {
      text += '/';
      text += significant_bytes(element.as_atom_unchecked(), scratch);
      continue;
    }
    const noun::Cell pair = element.as_cell_unchecked();
    // An element that is a cell is used only when both its head and tail are atoms; any other cell
    // adds nothing.
    if (!pair.head().is_atom() || !pair.tail().is_atom()) continue;
    text += '/';
    text += significant_bytes(pair.head().as_atom_unchecked(), scratch);
    ud::append(text, pair.tail().as_atom_unchecked());
  }
  return text;
}

noun::Atom path_to_cord(mem::NockStack& stack, noun::Noun path) {
  const std::string text = path_text(path);
  return noun::Atom::from_le_bytes(
      stack, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void record_call(interpreter::Context& context, noun::Noun path) {
  TraceInfo& info = trace_info(context);
  // Without a filter, every call is recorded.
  if (info.filter && !info.filter->should_trace(path)) return;
  info.backend->append_trace(context.stack, path);
}

void write_frame_trace_safe(interpreter::Context& context) {
  const IoResult written =
      trace_info(context).backend->write_nock_trace(context.stack, frame_entries(context.stack));
  switch_off_after(context, written, "nock");
}

void write_serf_trace_safe(interpreter::Context& context, std::string_view name, Instant start) {
  switch_off_after(context, trace_info(context).backend->write_serf_trace(name, start), "event");
}

}  // namespace vm::trace
