/*
 * The timing guard's destructor computes the microseconds since its start and then discards them.
 */
#include "nockhost/app/metrics.h"

namespace nockhost::app::metrics {

TimingCountGuard::~TimingCountGuard() {
  [[maybe_unused]] const uint64_t elapsed =
      vm::trace::micros_between(start_, vm::trace::monotonic_now());
}

}  // namespace nockhost::app::metrics
