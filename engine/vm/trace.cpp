#include "vm/trace.h"

#include <time.h>

#include <cstring>

#include "vm/ud.h"

namespace vm::trace {

Instant monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return {static_cast<uint64_t>(now.tv_sec), static_cast<uint32_t>(now.tv_nsec)};
}

uint64_t micros_between(Instant from, Instant to) {
  if (to.secs < from.secs || (to.secs == from.secs && to.nanos < from.nanos)) return 0;
  const uint64_t nanos = (to.secs - from.secs) * 1'000'000'000 + to.nanos - from.nanos;
  return nanos / 1000;
}

TraceEntry* frame_entries(mem::NockStack& stack) {
  return reinterpret_cast<TraceEntry*>(*stack.local_pointer(ENTRY_LOCAL));
}

TraceEntry& push_entry(mem::NockStack& stack, noun::Noun path) {
  auto* entry = reinterpret_cast<TraceEntry*>(stack.raw_alloc(sizeof(TraceEntry) / 8));
  entry->previous = frame_entries(stack);
  entry->path = path;
  *stack.local_pointer(ENTRY_LOCAL) = reinterpret_cast<uint64_t>(entry);
  return *entry;
}

std::string debug_string(const IoError& error) {
  const std::string message = "message: \"" + error.message + "\" }";
  if (error.os_code == 0) return "WriteZero { " + message;
  return "Os { code: " + std::to_string(error.os_code) + ", " + message;
}

std::string_view significant_bytes(const noun::Atom& atom, uint64_t& scratch) {
  const uint8_t* bytes;
  size_t length;
  if (atom.is_direct()) {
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

std::string path_text(noun::Noun path) {
  std::string text;
  uint64_t scratch;
  for (; path.is_cell(); path = path.as_cell_unchecked().tail()) {
    const noun::Noun element = path.as_cell_unchecked().head();
    if (element.is_atom()) {
      text += '/';
      text += significant_bytes(element.as_atom_unchecked(), scratch);
      continue;
    }
    const noun::Cell pair = element.as_cell_unchecked();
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

}  // namespace vm::trace
