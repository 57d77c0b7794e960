/*
 * Turns traced calls into spans of the current log dispatcher. append_trace opens a span and keeps
 * its id in the frame's entry, and write_nock_trace closes the spans of a frame's chain, newest
 * first. Span metadata is cached by name in a table that each backend takes from a mutex-guarded
 * slot when built and returns when destroyed.
 */
#include "vm/trace/tracing_backend.h"

#include <mutex>
#include <optional>
#include <utility>

#include "vm/panic.h"

namespace vm::trace::tracing_backend {
namespace {

std::mutex table_mutex;
std::optional<TracingBackend::NameTable> table_slot;

}  // namespace

std::string span_name(noun::Noun path) {
  if (!path.is_cell()) return {};
  noun::Noun first = path.as_cell_unchecked().head();
  // For [[%k 138] %one] the name is "k". An atom path, or a first element whose head is itself a
  // cell, gives an empty name.
  if (first.is_cell()) first = first.as_cell_unchecked().head();
  if (!first.is_atom()) return {};
  uint64_t scratch;
  return std::string(valid_utf8_prefix(significant_bytes(first.as_atom_unchecked(), scratch)));
}

TracingBackend::TracingBackend() {
  const std::lock_guard lock(table_mutex);
  if (table_slot) {
    names_ = std::move(*table_slot);
    table_slot.reset();
  }
}

TracingBackend::~TracingBackend() {
  const std::lock_guard lock(table_mutex);
  table_slot = std::move(names_);
}

const log::SpanMetadata& TracingBackend::metadata_for(const std::string& name) {
  const auto found = names_.find(name);
  if (found != names_.end()) return found->second;
  // Elements of an unordered_map keep their address as the map grows, so the returned reference
  // stays usable while the backend lives.
  return names_.emplace(name, log::SpanMetadata{name, std::string(SPAN_TARGET), SPAN_LEVEL})
      .first->second;
}

void TracingBackend::append_trace(mem::NockStack& stack, noun::Noun path) {
  const std::string text = path_text(path);
  dispatcher_ = log::current_dispatcher();
  const uint64_t span =
      dispatcher_->open_span(metadata_for(span_name(path)), valid_utf8_prefix(text));
  push_entry(stack, path).span_id = span;
}

IoResult TracingBackend::write_nock_trace(mem::NockStack&, TraceEntry* entries) {
  for (const TraceEntry* entry = entries; entry != nullptr; entry = entry->previous) {
    if (!dispatcher_) panic("No subscriber with a trace stack");
    if (entry->span_id == 0) panic("span IDs must be > 0");
    dispatcher_->close_span(entry->span_id);
  }
  return {};
}

IoResult TracingBackend::write_serf_trace(std::string_view, Instant) { return {}; }

IoResult TracingBackend::write_metadata() { return {}; }

}  // namespace vm::trace::tracing_backend
