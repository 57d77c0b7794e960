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
};

void StopSignal::Close() const {
  std::lock_guard lock(state_->mu);
  state_->closed = true;
  state_->cv.notify_all();
}

StopSignal StartTime(std::function<void()> function, std::int64_t periodMs) {
  auto state = std::make_shared<StopSignal::State>();
  auto started = NewThread([state, function = std::move(function), period = std::chrono::milliseconds(periodMs)] {
    for (;;) {
      {
        std::unique_lock lock(state->mu);
        if (state->cv.wait_for(lock, period, [&] { return state->closed; })) return;
      }
      function();
    }
  });
  if (started) {
    started->detach();
  } else {
    logging::CPrint(logging::kError, "start thread fail", {{"error", started.error()}});
  }
  return StopSignal(std::move(state));
}

}  // namespace client::utils
