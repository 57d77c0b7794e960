#pragma once
// How the Nock execution of one kernel is traced: the host's options, turned
// once per serf thread into the trace set-up of its interpreter context.

#include <cstdint>
#include <optional>
#include <string>

#include "vm/trace.h"

namespace nockhost::kernel::boot {

enum class TraceBackendKind : uint8_t { JsonFile, Logging };

struct TraceOpts {
  // Record every n-th traced call; 0 counts as 1.
  std::optional<uint64_t> interval = std::nullopt;
  // Comma-separated names; a call is recorded when its path contains one.
  std::optional<std::string> filter = std::nullopt;
  // Where records go; none switches tracing off.
  std::optional<TraceBackendKind> backend = std::nullopt;
};

// No set-up without a backend. The JSON backend creates or truncates
// "trace.json" in the working directory; failing to is fatal ("Cannot create
// trace file trace.json: " and the system error).
std::optional<vm::trace::TraceInfo> trace_info(TraceOpts options);

}  // namespace nockhost::kernel::boot
