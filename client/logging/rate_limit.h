#pragma once
// A bound on how many lines one noisy source may log: at most `burst` lines
// per window; the lines beyond are counted, and the count is handed to the
// first line let through in a later window.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace client::logging {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimit(std::size_t burst, Clock::duration window);

  // Nothing when the line must be dropped; otherwise the number of lines
  // dropped since the last one let through (0 for none). Safe from any thread.
  std::optional<std::uint64_t> Admit(Clock::time_point now);

 private:
  const std::size_t burst_;
  const Clock::duration window_;
  std::mutex mu_;
  Clock::time_point windowStart_{};
  std::size_t admitted_ = 0;  // in the current window
  std::uint64_t dropped_ = 0;  // since the last admitted line
};

}  // namespace client::logging
