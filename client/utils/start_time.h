#pragma once
// A periodic timer thread: runs a function one full period after the start
// and then one full period after the end of each run, until stopped.

#include <cstdint>
#include <functional>
#include <memory>

namespace client::utils {

// Stops a timer started by StartTime. Copies share the signal; it may be
// closed from any thread.
class StopSignal {
 public:
  struct State;
  explicit StopSignal(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // No run starts from now on. Waits until the timer's thread has ended: a
  // run in progress is not interrupted but finishes first, so whatever the
  // runs use may go once Close returns. Called from a run itself (whose
  // thread cannot wait for its own end), it returns at once and the thread
  // ends after that run.
  void Close() const;

 private:
  std::shared_ptr<State> state_;
};

// A timer thread the system cannot start is an error line ("start thread
// fail"); the function never runs.
StopSignal StartTime(std::function<void()> function, std::int64_t periodMs);

// A timer whose runs call `run` on the object while it lives. The timer holds
// the object only weakly: it never keeps it alive between runs, and a run
// that finds it gone does nothing.
template <class T, class Run>
StopSignal StartTimeFor(std::weak_ptr<T> object, Run run, std::int64_t periodMs) {
  return StartTime(
      [object = std::move(object), run = std::move(run)] {
        if (const auto self = object.lock()) std::invoke(run, *self);
      },
      periodMs);
}

}  // namespace client::utils
