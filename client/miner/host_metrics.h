#pragma once
// What the status report tells of the machine: its processor, CPU use,
// memory and local address.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace client::miner {

struct MemoryFigures {
  std::uint64_t total = 0;  // bytes of the machine
  std::uint64_t used = 0;
  std::uint64_t live = 0;   // bytes this process holds allocated
};

struct HostMetrics {
  std::function<std::string()> cpuBrand;
  // The whole machine's CPU use in percent, measured over 1 s.
  std::function<std::optional<double>()> cpuUsage;
  std::function<std::optional<MemoryFigures>()> memory;
  std::function<std::expected<std::string, std::string>()> localIp;
};

// The figures of this machine, from /proc and the allocator.
HostMetrics SystemHostMetrics();

}  // namespace client::miner
