#include "miner/chain/nock/thread_plan.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "logging/logging.h"

namespace client::miner::chain::nock {
namespace {

std::string ReadFirstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The most mining threads worth starting: more only share the same cores,
// and each holds an engine miner with a thread and a stack of its own.
std::int64_t MaxThreads(const CpuTopology& cpu) {
  constexpr std::int64_t kPerCpu = 4;
  constexpr std::int64_t kMost = 1024;
  return cpu.logicalCpus > 0 ? std::min(kPerCpu * cpu.logicalCpus, kMost) : kMost;
}

}  // namespace

CpuTopology DetectCpuTopology() {
  // The kernel publishes what CPUID tells of each CPU: its package and its
  // core within the package. CPUs sharing both are hardware threads of one core.
  CpuTopology cpu;
  cpu.logicalCpus = std::thread::hardware_concurrency();
  std::set<std::pair<std::string, std::string>> cores;
  std::int64_t cpus = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/devices/system/cpu", error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 || name.find_first_not_of("0123456789", 3) != std::string::npos)
      continue;
    const auto topology = entry.path() / "topology";
    const std::string package = ReadFirstLine(topology / "physical_package_id");
    const std::string core = ReadFirstLine(topology / "core_id");
    if (package.empty() || core.empty()) continue;
    cores.emplace(package, core);
    ++cpus;
  }
  cpu.physicalCores = static_cast<std::int64_t>(cores.size());
  if (!cores.empty()) cpu.threadsPerCore = std::max<std::int64_t>(1, cpus / cpu.physicalCores);
  return cpu;
}

std::int32_t ThreadPlan::CoreOf(std::int64_t thread) const {
  if (cpuAffinityStart < 0 || cpuAffinityStep <= 0) return -1;
  return static_cast<std::int32_t>(thread * cpuAffinityStep + cpuAffinityStart);
}

ThreadPlan PlanThreads(const config::MiningConfig& config, std::int64_t threadsFlag, const CpuTopology& cpu) {
  std::int64_t fallback = cpu.physicalCores * cpu.threadsPerCore;
  if (fallback == 0) fallback = cpu.logicalCpus;
  ThreadPlan plan;
  plan.threadNum = config.GetExtraParamsInt("threads", fallback);
  if (plan.threadNum <= 0) plan.threadNum = fallback;
  if (threadsFlag != 0) plan.threadNum = std::max<std::int64_t>(threadsFlag, 0);
  if (plan.threadNum > MaxThreads(cpu)) {
    logging::CPrint(logging::kWarn, "thread count lowered",
                    {{"threads", plan.threadNum}, {"thread_num", MaxThreads(cpu)}, {"logical_cpus", cpu.logicalCpus}});
    plan.threadNum = MaxThreads(cpu);
  }
  plan.cpuAffinityStart = config.GetExtraParamsInt("affinityStart", 0);
  plan.cpuAffinityStep = config.GetExtraParamsInt("affinityStep", 1);
  if (plan.cpuAffinityStep <= 0) plan.cpuAffinityStep = 1;
  return plan;
}

}  // namespace client::miner::chain::nock
