#include "utils/start_time.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace client::utils {

struct StopSignal::State {
  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
};

void StopSignal::Close() const {
  std::lock_guard lock(state_->mu);
  state_->closed = true;
  state_->cv.notify_all();
}

StopSignal StartTime(std::function<void()> function, std::int64_t periodMs) {
  auto state = std::make_shared<StopSignal::State>();
  std::thread([state, function = std::move(function), period = std::chrono::milliseconds(periodMs)] {
    for (;;) {
      {
        std::unique_lock lock(state->mu);
        if (state->cv.wait_for(lock, period, [&] { return state->closed; })) return;
      }
      function();
    }
  }).detach();
  return StopSignal(std::move(state));
}

}  // namespace client::utils
