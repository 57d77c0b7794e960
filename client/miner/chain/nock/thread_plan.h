#pragma once
// How many mining threads run and which core each one's engine miner is
// pinned to.

#include <cstdint>

#include "config/mining_config.h"

namespace client::miner::chain::nock {

// The processor as its identification reports it; a count that cannot be
// found is 0 (threads per core: 1).
struct CpuTopology {
  std::int64_t physicalCores = 0;
  std::int64_t threadsPerCore = 1;
  std::int64_t logicalCpus = 0;  // CPUs this process may run on
};

// Physical cores and hardware threads per core of this machine.
CpuTopology DetectCpuTopology();

struct ThreadPlan {
  std::int64_t threadNum = 0;
  std::int64_t cpuAffinityStart = 0;  // negative: no pinning
  std::int64_t cpuAffinityStep = 1;   // at least 1

  // The core of thread i's engine miner, −1 for none.
  std::int32_t CoreOf(std::int64_t thread) const;
};

// The flag `threads` wins when it is not 0; else the extra parameter
// "threads" when positive; else physical cores × threads per core, or the
// logical CPU count when the processor does not tell its cores. A count
// above 4 per logical CPU, or above 1024, is lowered to that bound with a
// warning line; a negative flag starts none. The extra parameters
// "affinityStart" (0) and "affinityStep" (1; below 1 gives 1) set the cores.
ThreadPlan PlanThreads(const config::MiningConfig& config, std::int64_t threadsFlag, const CpuTopology& cpu);

}  // namespace client::miner::chain::nock
