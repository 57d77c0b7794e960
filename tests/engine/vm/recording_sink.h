#pragma once
// Collects the engine events emitted while it lives, each as "target message".

#include <mutex>
#include <string>
#include <vector>

#include "vm/log.h"

namespace vm::testing {

class RecordingSink {
 public:
  RecordingSink() {
    log::set_sink([this](const log::Event& event) {
      const std::lock_guard lock(mutex_);
      events_.push_back(std::string(event.target) + " " + std::string(event.message));
    });
  }
  ~RecordingSink() { log::set_sink({}); }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  std::vector<std::string> events() {
    const std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace vm::testing
