#pragma once
// CPU lists, pinning and CPU counts. A core index is a position in the calling
// thread's CPU list (the ids of its affinity mask, ascending, over a 1024-CPU
// set), not a CPU id; the list is read afresh each time, so a thread pinned to
// one CPU has a list of one.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "nockhost/utils/cpu.h"

namespace ffi::cpu {

using nockhost::utils::cpu::thread_cpu_list;

// Pins the calling thread to the CPU at position `core` of its list. Fails with
// "Failed to get CPU core IDs", "Core 9 is out of range (max: 7)" or "Failed to
// set CPU affinity to core 3"; prints nothing.
std::expected<void, std::string> pin_thread_to_core(uint64_t core);

// CPUs the process may use: the control-group limit (at most the thread's CPU
// count), else the thread's CPU count, else the online processors (at least 1).
uint64_t logical_cpu_count(std::optional<uint64_t> cgroup_limit);
// The same with this process's control-group limit, read once per process.
uint64_t logical_cpu_count();
// The calling thread's CPU count, or the logical count when it is unreadable.
uint64_t cpu_count();

}  // namespace ffi::cpu
