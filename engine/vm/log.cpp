/*
 * Holds the process-wide sink and dispatcher, each behind its own mutex, plus the atomic level
 * that gates events before any lock is taken. set_sink and set_max_level change that level under
 * the sink lock, so it never enables levels while no sink is set. A span takes a dispatcher handle
 * when it opens and closes on that same handle.
 */
#include "vm/log.h"

#include <memory>
#include <mutex>
#include <utility>

namespace vm::log {
namespace {

// Emitters copy the shared pointer under the lock and call the sink outside it,
// so a sink may itself log or be replaced while it runs.
std::mutex sink_mutex;
std::shared_ptr<const Sink> current_sink;

class DiscardingDispatcher final : public Dispatcher {
 public:
  // Returns 1 to keep ids above 0.
  uint64_t open_span(const SpanMetadata&, std::string_view) override { return 1; }
  void close_span(uint64_t) override {}
};

std::mutex dispatcher_mutex;
std::shared_ptr<Dispatcher> installed_dispatcher;

std::shared_ptr<Dispatcher> discarding_dispatcher() {
  static const auto discarding = std::make_shared<DiscardingDispatcher>();
  return discarding;
}

}  // namespace

void set_sink(Sink sink) {
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  const std::lock_guard lock(sink_mutex);
  // Trace is the highest level, so a new sink takes every event; -1 admits none.
  detail::max_level.store(next ? static_cast<int>(Level::Trace) : -1, std::memory_order_relaxed);
  current_sink = std::move(next);
}

void set_max_level(Level level) {
  const std::lock_guard lock(sink_mutex);
  // Without a sink the level stays at -1.
  if (current_sink) detail::max_level.store(static_cast<int>(level), std::memory_order_relaxed);
}

void emit(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  std::shared_ptr<const Sink> sink;
  {
    const std::lock_guard lock(sink_mutex);
    sink = current_sink;
  }
  // The copied pointer keeps the sink alive even if set_sink replaces it during the call.
  if (sink) (*sink)(Event{level, target, message});
}

void set_dispatcher(std::shared_ptr<Dispatcher> dispatcher) {
  const std::lock_guard lock(dispatcher_mutex);
  installed_dispatcher = std::move(dispatcher);
}

std::shared_ptr<Dispatcher> current_dispatcher() {
  const std::lock_guard lock(dispatcher_mutex);
  return installed_dispatcher ? installed_dispatcher : discarding_dispatcher();
}


ScopedSpan::ScopedSpan(const SpanMetadata& metadata, std::string_view message) {
  // A disabled span leaves dispatcher_ null, so the destructor closes nothing.
  if (!enabled(metadata.level)) return;
  dispatcher_ = current_dispatcher();
  id_ = dispatcher_->open_span(metadata, message);
}

ScopedSpan::~ScopedSpan() {
  if (dispatcher_) dispatcher_->close_span(id_);
}

}  // namespace vm::log
