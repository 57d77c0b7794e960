/*
 * Holds back at most one line per limit: Offer writes a line or swaps it into held_, WriteDue and
 * WriteHeld release it, and DueAt reports when. All of them share mu_, and WriteHeldLocked must be
 * called with mu_ held; it adds the replaced count and counts the released line as a write of the
 * current window.
 */
#include "logging/rate_limit.h"

namespace client::logging {

RateLimit::RateLimit(std::size_t burst, Clock::duration window, Writer write)
    : burst_(burst), window_(window), write_(std::move(write)) {}

bool RateLimit::Offer(Entry line, Clock::time_point now) {
  std::lock_guard lock(mu_);
  // written_ is 0 only before any line or right after a reset, so the first Offer always opens a
  // window at `now`.
  if (written_ == 0 || now - windowStart_ >= window_) {
    windowStart_ = now;
    written_ = 0;
    // The held line goes first, as the first of the new window.
    if (held_) WriteHeldLocked();
  }
  if (written_ < burst_) {
    ++written_;
    write_(std::move(line));
    return false;
  }
  const bool first = !held_;
  if (held_) ++replaced_;
  held_ = std::move(line);
  return first;
}

void RateLimit::WriteDue(Clock::time_point now) {
  std::lock_guard lock(mu_);
  if (!held_ || now - windowStart_ < window_) return;
  windowStart_ = now;
  written_ = 0;
  WriteHeldLocked();
}

void RateLimit::WriteHeld() {
  std::lock_guard lock(mu_);
  if (held_) WriteHeldLocked();
}

std::optional<RateLimit::Clock::time_point> RateLimit::DueAt() {
  std::lock_guard lock(mu_);
  if (!held_) return std::nullopt;
  return windowStart_ + window_;
}

void RateLimit::WriteHeldLocked() {
  Entry line = std::move(*held_);
  held_.reset();
  if (replaced_ > 0) line.fields["suppressed"] = replaced_;
  replaced_ = 0;
  ++written_;
  write_(std::move(line));
}

}  // namespace client::logging
