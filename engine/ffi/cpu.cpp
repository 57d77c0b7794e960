/*
 * Pins threads and counts CPUs from the thread's CPU list, the control-group limit and the online
 * processor count.
 */
#include "ffi/cpu.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "ffi/cgroup.h"

namespace ffi::cpu {

std::expected<void, std::string> pin_thread_to_core(uint64_t core) {
  const auto cpus = thread_cpu_list();
  if (!cpus) return std::unexpected(std::string("Failed to get CPU core IDs"));
  if (core >= cpus->size()) {
    // The size is made signed before subtracting one, so an empty list reports max -1 instead of
    // wrapping.
    return std::unexpected("Core " + std::to_string(core) + " is out of range (max: " +
                                       std::to_string(static_cast<int64_t>(cpus->size()) - 1) + ")");
  }
  if (!nockhost::utils::cpu::pin_thread_to_cpu((*cpus)[core])) {
    return std::unexpected("Failed to set CPU affinity to core " + std::to_string(core));
  }
  return {};
}

uint64_t logical_cpu_count(std::optional<uint64_t> cgroup_limit) {
  const auto cpus = thread_cpu_list();
  // A limit of 3 with an 8-CPU list gives 3; with no readable list the limit alone is used.
  if (cgroup_limit) return cpus ? std::min<uint64_t>(*cgroup_limit, cpus->size()) : *cgroup_limit;
  if (cpus) return cpus->size();
  return static_cast<uint64_t>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

uint64_t logical_cpu_count() {
  // Read once, on the first call, under the language's thread-safe static initialisation; later
  // changes to the group are not seen.
  static const std::optional<uint64_t> limit = cgroup::cpu_limit("/");
  return logical_cpu_count(limit);
}

uint64_t cpu_count() {
  const uint64_t logical = logical_cpu_count();
  const auto cpus = thread_cpu_list();
  // The list is read again, and the logical count is used only when that read fails.
  return cpus ? cpus->size() : logical;
}

}  // namespace ffi::cpu
