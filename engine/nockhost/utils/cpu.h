#pragma once
// The calling thread's CPUs and pinning it to one of them: the serf thread
// pins itself at start, and the mining steps pin the threads that call them.

#include <cstdint>
#include <optional>
#include <vector>

namespace nockhost::utils::cpu {

// The ids of the CPUs in the calling thread's affinity mask, ascending, over
// a 1024-CPU set (so a thread pinned to one CPU has a list of one); none
// when the mask cannot be read.
std::optional<std::vector<uint32_t>> thread_cpu_list();

// Pins the calling thread to the CPU `cpu` alone; false when the system
// refuses.
bool pin_thread_to_cpu(uint32_t cpu);

}  // namespace nockhost::utils::cpu
