#pragma once
// The event-logger backend: every traced call becomes a span with the target
// "nockcode", named after the first element of the core's path and carrying the
// whole path as its message. The span opens when the call starts and closes
// when its frame's records are written. Kernel-host events and metadata are not
// recorded.

#include <memory>
#include <string>
#include <unordered_map>

#include "vm/log.h"
#include "vm/trace.h"

namespace vm::trace::tracing_backend {

inline constexpr std::string_view SPAN_TARGET = "nockcode";
inline constexpr log::Level SPAN_LEVEL = log::Level::Info;

class TracingBackend final : public TraceBackend {
 public:
  // Span metadata by span name, one per distinct name. It moves from backend
  // to backend through a process-wide slot, so a name's metadata is made once.
  using NameTable = std::unordered_map<std::string, log::SpanMetadata>;

  // Takes the table from the process-wide slot (or starts an empty one).
  TracingBackend();
  // Puts the table back into the slot.
  ~TracingBackend() override;
  TracingBackend(const TracingBackend&) = delete;
  TracingBackend& operator=(const TracingBackend&) = delete;

  void append_trace(mem::NockStack& stack, noun::Noun path) override;
  IoResult write_nock_trace(mem::NockStack& stack, TraceEntry* entries) override;
  IoResult write_serf_trace(std::string_view name, Instant start) override;
  IoResult write_metadata() override;

 private:
  const log::SpanMetadata& metadata_for(const std::string& name);

  std::shared_ptr<log::Dispatcher> dispatcher_;
  NameTable names_;
};

// The span name of a path: the bytes of its first element (the name of a
// [name version] pair), up to the first invalid UTF-8.
std::string span_name(noun::Noun path);

}  // namespace vm::trace::tracing_backend
