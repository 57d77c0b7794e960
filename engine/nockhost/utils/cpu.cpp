/*
 * Reads and sets the calling thread's CPU affinity through the Linux scheduler calls, where pid 0
 * means the calling thread.
 */
#include "nockhost/utils/cpu.h"

#include <sched.h>

namespace nockhost::utils::cpu {

std::optional<std::vector<uint32_t>> thread_cpu_list() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) != 0) return std::nullopt;
  std::vector<uint32_t> cpus;
  // Every id the fixed-size set can hold is tested in turn, so the list comes out ascending.
  for (uint32_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
  }
  return cpus;
}

bool pin_thread_to_cpu(uint32_t cpu) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  CPU_SET(cpu, &mask);
  return sched_setaffinity(0, sizeof(mask), &mask) == 0;
}

}  // namespace nockhost::utils::cpu
