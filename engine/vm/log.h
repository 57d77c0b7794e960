#pragma once
// The engine's structured event logger: each event has a level, a target (the
// emitting module path) and one "message" field. Events go to one process-wide
// sink; the default sink discards them. The host installs a real one at start-up.
//
// Spans group work: a span is opened with its metadata (name, target, level)
// and one "message" field, and closed by the id it was given. Spans go to the
// process-wide dispatcher; the default one discards them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vm::log {

enum class Level : unsigned char { Error, Warn, Info, Debug, Trace };

struct Event {
  Level level;
  std::string_view target;
  std::string_view message;
};

// Called on the emitting thread; must not block for long.
using Sink = std::function<void(const Event&)>;

namespace detail {
// The most verbose level the sink takes, as a number; -1 while nothing is on.
inline std::atomic<int> max_level{-1};
}  // namespace detail

// Whether events at `level` can reach the sink: one relaxed load, so a disabled
// event costs next to nothing. Emitters with costly messages test it first.
inline bool enabled(Level level) {
  return static_cast<int>(level) <= detail::max_level.load(std::memory_order_relaxed);
}
// Replaces the sink and enables every level for it; an empty function restores
// the discarding default and disables every level.
void set_sink(Sink sink);
// Narrows the levels that reach the installed sink to `level` and below.
void set_max_level(Level level);
void emit(Level level, std::string_view target, std::string_view message);

struct SpanMetadata {
  std::string name;
  std::string target;
  Level level;
};

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Opens a span; the id is above 0. `metadata` outlives the span.
  virtual uint64_t open_span(const SpanMetadata& metadata, std::string_view message) = 0;
  virtual void close_span(uint64_t id) = 0;
};

// Replaces the dispatcher; null restores the discarding default.
void set_dispatcher(std::shared_ptr<Dispatcher> dispatcher);
// The dispatcher installed now (never null). A caller that opens a span keeps
// this handle to close it, even if another dispatcher is installed meanwhile.
std::shared_ptr<Dispatcher> current_dispatcher();

// A span around a scope, opened only when its level is enabled. `metadata`
// outlives the span (as a rule a static).
class ScopedSpan {
 public:
  explicit ScopedSpan(const SpanMetadata& metadata, std::string_view message = {});
  ~ScopedSpan();
  ScopedSpan(const ScopedSpan&) = delete;
  ScopedSpan& operator=(const ScopedSpan&) = delete;

 private:
  std::shared_ptr<Dispatcher> dispatcher_;
  uint64_t id_ = 0;
};

}  // namespace vm::log
