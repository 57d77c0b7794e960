#pragma once
// A gate that callers pass through: shut, it holds them until it opens.

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "pool.h"

namespace test_support {

// Holds its callers while shut, as a receiver that takes its time does.
class Gate {
 public:
  void Shut() {
    std::lock_guard hold(mu_);
    shut_ = true;
  }
  void Open() {
    {
      std::lock_guard hold(mu_);
      shut_ = false;
    }
    opened_.notify_all();
  }
  // The caller: waits while the gate is shut.
  void Pass() {
    std::unique_lock hold(mu_);
    if (shut_) ++held_;
    opened_.wait(hold, [this] { return !shut_; });
  }
  // Whether `count` callers have come while the gate was shut, within the
  // pool's waiting time.
  bool AwaitHeld(std::size_t count) {
    return test_pool::Pool::WaitUntil([&] {
      std::lock_guard hold(mu_);
      return held_ >= count;
    });
  }

 private:
  std::mutex mu_;
  std::condition_variable opened_;
  bool shut_ = false;
  std::size_t held_ = 0;
};

}  // namespace test_support
