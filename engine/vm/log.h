#pragma once
// The engine's structured event logger: each event has a level, a target (the
// emitting module path) and one "message" field. Events go to one process-wide
// sink; the default sink discards them. The host installs a real one at start-up.

#include <functional>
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

// Replaces the sink; an empty function restores the discarding default.
void set_sink(Sink sink);
void emit(Level level, std::string_view target, std::string_view message);

}  // namespace vm::log
