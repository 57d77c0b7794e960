#include "logging/held_lines.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>

#include "utils/new_thread.h"

namespace client::logging {
namespace {

// Locks are taken in one order only: this registry's, then a limit's, then
// the loggers'. A limit therefore tells the registry about a new held line
// after it has let go of its own lock.
class HeldLines {
 public:
  void Add(RateLimit& limit) {
    std::lock_guard lock(mu_);
    limits_.insert(&limit);
  }

  void Remove(RateLimit& limit) {
    std::lock_guard lock(mu_);
    limits_.erase(&limit);
  }

  void Watch() {
    std::lock_guard lock(mu_);
    if (running_) {
      writer_.notify_one();
      return;
    }
    // Without a thread the held lines still go out with the next line of
    // their limit, or at the stop.
    auto thread = utils::NewThread([this] { Run(); });
    if (!thread) return;
    running_ = true;
    thread->detach();
  }

  void WriteAll() {
    std::lock_guard lock(mu_);
    for (RateLimit* limit : limits_) limit->WriteHeld();
  }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    while (const auto next = EarliestDue()) {
      writer_.wait_until(lock, *next);
      const auto now = RateLimit::Clock::now();
      for (RateLimit* limit : limits_) limit->WriteDue(now);
    }
    running_ = false;
  }

  std::optional<RateLimit::Clock::time_point> EarliestDue() const {
    std::optional<RateLimit::Clock::time_point> earliest;
    for (RateLimit* limit : limits_) {
      const auto due = limit->DueAt();
      if (due && (!earliest || *due < *earliest)) earliest = due;
    }
    return earliest;
  }

  std::mutex mu_;
  std::condition_variable writer_;  // woken when a limit begins to hold a line
  std::set<RateLimit*> limits_;
  bool running_ = false;  // the writing thread is up
};

// Never destroyed: its thread may still be waiting while the process exits.
HeldLines& Registry() {
  static auto& registry = *new HeldLines;
  return registry;
}

}  // namespace

void AddHeldLines(RateLimit& limit) { Registry().Add(limit); }
void RemoveHeldLines(RateLimit& limit) { Registry().Remove(limit); }
void WatchHeldLine() { Registry().Watch(); }
void WriteHeldLines() { Registry().WriteAll(); }

}  // namespace client::logging
