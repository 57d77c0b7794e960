#include "utils/start_time.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "logging/logging.h"
#include "utils/new_thread.h"

namespace client::utils {

struct StopSignal::State {
  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
  bool ended = false;       // the thread has done its last work (or never started)
  std::thread::id thread;  // the timer's own, so that a run closing it does not wait for itself
};

void StopSignal::Close() const {
  std::unique_lock lock(state_->mu);
  state_->closed = true;
  state_->cv.notify_all();
  if (std::this_thread::get_id() == state_->thread) return;
  state_->cv.wait(lock, [&] { return state_->ended; });
}

StopSignal StartTime(std::function<void()> function, std::int64_t periodMs) {
  auto state = std::make_shared<StopSignal::State>();
  auto started = NewThread([state, function = std::move(function), period = std::chrono::milliseconds(periodMs)]() mutable {
    std::unique_lock lock(state->mu);
    state->thread = std::this_thread::get_id();
    while (!state->cv.wait_for(lock, period, [&] { return state->closed; })) {
      lock.unlock();
      function();
      lock.lock();
    }
    // What the function holds goes before the closer is told the timer has
    // ended.
    lock.unlock();
    function = nullptr;
    lock.lock();
    state->ended = true;
    state->cv.notify_all();
  });
  if (started) {
    started->detach();
  } else {
    state->ended = true;
    logging::CPrint(logging::kError, "start thread fail", {{"error", started.error()}});
  }
  return StopSignal(std::move(state));
}

}  // namespace client::utils
