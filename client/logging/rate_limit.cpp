#include "logging/rate_limit.h"

namespace client::logging {

RateLimit::RateLimit(std::size_t burst, Clock::duration window) : burst_(burst), window_(window) {}

std::optional<std::uint64_t> RateLimit::Admit(Clock::time_point now) {
  std::lock_guard lock(mu_);
  if (admitted_ == 0 || now - windowStart_ >= window_) {
    windowStart_ = now;
    admitted_ = 0;
  }
  if (admitted_ == burst_) {
    ++dropped_;
    return std::nullopt;
  }
  ++admitted_;
  const std::uint64_t dropped = dropped_;
  dropped_ = 0;
  return dropped;
}

}  // namespace client::logging
