#pragma once
// Timing hooks of the serf loop. A guard notes the monotonic time when it is
// made and the elapsed time when it is dropped; no sink receives the numbers,
// so timing changes nothing observable. A serf holds a metrics handle only
// after one was handed to it.

#include <memory>

#include "vm/trace.h"

namespace nockhost::app::metrics {

class TimingCountGuard {
 public:
  TimingCountGuard() : start_(vm::trace::monotonic_now()) {}
  TimingCountGuard(const TimingCountGuard&) = delete;
  TimingCountGuard& operator=(const TimingCountGuard&) = delete;
  ~TimingCountGuard();

 private:
  vm::trace::Instant start_;
};

// Shared between threads by reference counting.
class HostMetrics {
 public:
  TimingCountGuard serf_loop_all() const { return {}; }
  TimingCountGuard serf_loop_blocking_recv() const { return {}; }
  TimingCountGuard serf_loop_checkpoint() const { return {}; }
  TimingCountGuard serf_loop_get_cold_state_slab() const { return {}; }
  TimingCountGuard serf_loop_get_kernel_state_slab() const { return {}; }
  TimingCountGuard serf_loop_peek() const { return {}; }
  TimingCountGuard serf_loop_poke() const { return {}; }
  TimingCountGuard serf_loop_provide_metrics() const { return {}; }
};

using SharedMetrics = std::shared_ptr<const HostMetrics>;

}  // namespace nockhost::app::metrics
