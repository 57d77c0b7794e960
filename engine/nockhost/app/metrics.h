#pragma once
// The metrics handle a serf is handed by the ProvideMetrics request. It
// carries no counters: nothing in this engine takes the serf's timings, so
// the serf times nothing and only acknowledges the handle.

#include <memory>

namespace nockhost::app::metrics {

// Shared between threads by reference counting.
class HostMetrics {};

using SharedMetrics = std::shared_ptr<const HostMetrics>;

}  // namespace nockhost::app::metrics
