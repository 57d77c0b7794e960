/*
 * Reads host figures from Linux /proc files and from glibc's allocator statistics.
 * SystemHostMetrics bundles the readers as callables, so each figure is sampled only when asked
 * for. CpuUsage blocks its caller for one second between two /proc/stat samples.
 */
#include "miner/host_metrics.h"

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "miner/util/local_ip.h"

namespace client::miner {
namespace {

std::string CpuBrand() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("model name")) continue;
    const auto colon = line.find(':');
    // A "model name" line without a colon ends the search and gives an empty brand.
    if (colon == std::string::npos) break;
    const auto start = line.find_first_not_of(' ', colon + 1);
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "";
}

struct CpuTimes {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
};

std::optional<CpuTimes> ReadCpuTimes() {
  std::ifstream in("/proc/stat");
  std::string label;
  in >> label;
  // Only the aggregate line is read; it is expected to come first.
  if (label != "cpu") return std::nullopt;
  CpuTimes times;
  std::uint64_t value = 0;
  for (int field = 0; field < 8 && in >> value; ++field) {
    times.total += value;
    // Fields 3 and 4 are excluded from busy time but still count toward the total.
    if (field != 3 && field != 4) times.busy += value;  // idle and iowait are not busy
  }
  return times;
}

std::optional<double> CpuUsage() {
  const auto first = ReadCpuTimes();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto second = ReadCpuTimes();
  // A total that did not advance would divide by zero; e.g. busy 100→150 and total 1000→1100 give
  // 50%.
  if (!first || !second || second->total <= first->total) return std::nullopt;
  return 100.0 * static_cast<double>(second->busy - first->busy) / static_cast<double>(second->total - first->total);
}

std::optional<MemoryFigures> Memory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0, total = 0, available = 0;
  std::string unit;
  while (in >> key >> kib) {
    // Skips the rest of the line, the "kB" unit.
    std::getline(in, unit);
    if (key == "MemTotal:") total = kib * 1024;
    if (key == "MemAvailable:") available = kib * 1024;
  }
  if (total == 0 || available > total) return std::nullopt;
  const struct mallinfo2 heap = ::mallinfo2();
  // Live is the heap bytes handed out by malloc: in-use arena bytes plus mmapped blocks.
  return MemoryFigures{.total = total, .used = total - available, .live = heap.uordblks + heap.hblkhd};
}

}  // namespace

HostMetrics SystemHostMetrics() {
  return {.cpuBrand = CpuBrand,
          .cpuUsage = CpuUsage,
          .memory = Memory,
          .localIp = [] { return util::GetLocalIP(); }};
}

}  // namespace client::miner
