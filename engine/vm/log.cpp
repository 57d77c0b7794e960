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

}  // namespace

void set_sink(Sink sink) {
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  const std::lock_guard lock(sink_mutex);
  current_sink = std::move(next);
}

void emit(Level level, std::string_view target, std::string_view message) {
  std::shared_ptr<const Sink> sink;
  {
    const std::lock_guard lock(sink_mutex);
    sink = current_sink;
  }
  if (sink) (*sink)(Event{level, target, message});
}

}  // namespace vm::log
