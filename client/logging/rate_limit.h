#pragma once
// A bound on how many lines one noisy source may log: at most `burst` lines
// a window. Past that the latest line is held back, in place of the one held
// before, and the ones it replaces are counted. When the window ends the held
// line is written with that count as the field "suppressed" and opens the next
// window. So the last line of a burst always shows, at most a window late, and
// every line is either written or counted.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "logging/line_format.h"

namespace client::logging {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  using Writer = std::function<void(Entry)>;

  // `write` runs under the limit's lock, so that the lines of one limit are
  // written in the order the limit let them through. `burst` is at least 1.
  RateLimit(std::size_t burst, Clock::duration window, Writer write);
  RateLimit(const RateLimit&) = delete;
  RateLimit& operator=(const RateLimit&) = delete;

  // Writes the line now or holds it back. A line held from a window that has
  // ended by `now` is written first. True when this line is held back and
  // none was before: the limit has just become due at DueAt.
  bool Offer(Entry line, Clock::time_point now);
  // Writes the held line when its window has ended by `now`.
  void WriteDue(Clock::time_point now);
  // Writes the held line, whatever its window: at the stop.
  void WriteHeld();
  // When the held line's window ends; nothing while no line is held.
  std::optional<Clock::time_point> DueAt();

 private:
  void WriteHeldLocked();

  const std::size_t burst_;
  const Clock::duration window_;
  const Writer write_;
  std::mutex mu_;
  Clock::time_point windowStart_{};
  std::size_t written_ = 0;  // in the current window; 0 before the first line
  std::optional<Entry> held_;
  std::uint64_t replaced_ = 0;  // lines the held one took the place of
};

}  // namespace client::logging
