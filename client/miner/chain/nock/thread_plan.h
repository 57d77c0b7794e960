#pragma once
// How many mining threads run and which core each one's engine miner is
// pinned to.

#include <cstdint>

#include "config/mining_config.h"

namespace client::miner::chain::nock {

struct ThreadPlan {
  std::int64_t threadNum = 0;
  std::int64_t cpuAffinityStart = 0;  // negative: no pinning
  std::int64_t cpuAffinityStep = 1;   // at least 1

  // The core of thread i's engine miner, −1 for none.
  std::int32_t CoreOf(std::int64_t thread) const;
};

// The flag `threads` wins when it is not 0; else the extra parameter
// "threads" when positive; else one thread per CPU the process may use
// (`usableCpus`, at least 1: its affinity mask and its control group's CPU
// limit), since threads beyond them only take turns on the same CPUs. A
// count above 4 per usable CPU, or above 1024, is lowered to that bound with
// a warning line; a negative flag starts none. The extra parameters
// "affinityStart" (0) and "affinityStep" (1; below 1 gives 1) set the cores.
ThreadPlan PlanThreads(const config::MiningConfig& config, std::int64_t threadsFlag, std::int64_t usableCpus);

}  // namespace client::miner::chain::nock
