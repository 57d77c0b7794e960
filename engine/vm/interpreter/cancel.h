#pragma once
// The cancel token: the one part of an interpreter context that other threads
// touch. All handles share one counter:
//
//   n > 0   n evaluations are running (nested ones count one each)
//   0       idle
//   -n < 0  cancelled while n evaluations were running; each moves the value
//           one step toward 0 as it leaves
//
// Cancellation is observed only when an evaluation is entered.

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace vm::interpreter {

class NockCancelToken {
 public:
  NockCancelToken();

  // True when it turned a running count into a cancellation; false when idle or
  // already cancelled. Safe from any thread.
  bool cancel() const;

  // Entry of an evaluation: false (counter untouched) when cancelled, else one
  // more evaluation is counted as running.
  bool enter() const;
  // Leaving an evaluation: one step toward 0.
  void leave() const;

  int64_t running_status() const { return record_->load(); }

 private:
  // Shared by every copy of the handle; lives while any handle does.
  std::shared_ptr<std::atomic<int64_t>> record_;
};

// "NockCancelToken { running_status: 0 }"
std::string debug_string(const NockCancelToken& token);
std::ostream& operator<<(std::ostream& out, const NockCancelToken& token);

}  // namespace vm::interpreter
