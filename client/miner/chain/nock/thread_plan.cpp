#include "miner/chain/nock/thread_plan.h"

#include <algorithm>

#include "logging/logging.h"

namespace client::miner::chain::nock {
namespace {

// The most mining threads worth starting: more only share the same CPUs,
// and each holds an engine miner with a thread and a stack of its own.
std::int64_t MaxThreads(std::int64_t usableCpus) {
  constexpr std::int64_t kPerCpu = 4;
  constexpr std::int64_t kMost = 1024;
  return std::min(kPerCpu * usableCpus, kMost);
}

}  // namespace

std::int32_t ThreadPlan::CoreOf(std::int64_t thread) const {
  if (cpuAffinityStart < 0 || cpuAffinityStep <= 0) return -1;
  return static_cast<std::int32_t>(thread * cpuAffinityStep + cpuAffinityStart);
}

ThreadPlan PlanThreads(const config::MiningConfig& config, std::int64_t threadsFlag, std::int64_t usableCpus) {
  ThreadPlan plan;
  plan.threadNum = config.GetExtraParamsInt("threads", usableCpus);
  if (plan.threadNum <= 0) plan.threadNum = usableCpus;
  if (threadsFlag != 0) plan.threadNum = std::max<std::int64_t>(threadsFlag, 0);
  if (const std::int64_t most = MaxThreads(usableCpus); plan.threadNum > most) {
    logging::CPrint(logging::kWarn, "thread count lowered",
                    {{"threads", plan.threadNum}, {"thread_num", most}, {"logical_cpus", usableCpus}});
    plan.threadNum = most;
  }
  plan.cpuAffinityStart = config.GetExtraParamsInt("affinityStart", 0);
  plan.cpuAffinityStep = config.GetExtraParamsInt("affinityStep", 1);
  if (plan.cpuAffinityStep <= 0) plan.cpuAffinityStep = 1;
  return plan;
}

}  // namespace client::miner::chain::nock
