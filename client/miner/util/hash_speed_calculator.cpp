#include "miner/util/hash_speed_calculator.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace client::miner::util {
namespace {

constexpr std::size_t kMaxRecords = 1000;  // reaching it drops the oldest, so 999 remain

double PerMinute(std::int64_t sum, std::int64_t elapsed) {
  return static_cast<double>(sum) / static_cast<double>(elapsed) * 60;
}

}  // namespace

HashSpeedCalculator::HashSpeedCalculator(Clock clock) : now(std::move(clock)) {}

std::int64_t HashSpeedCalculator::UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void HashSpeedCalculator::IncrementHashCount(std::int64_t count) {
  std::lock_guard lock(mu);
  const std::int64_t t = now();
  if (startTime == 0) startTime = t;
  totalCount += count;
  hashRecords.push_back({t, count});
  if (hashRecords.size() >= kMaxRecords) hashRecords.pop_front();
}

double HashSpeedCalculator::AverageHashCount() {
  std::lock_guard lock(mu);
  std::int64_t sum = 0;
  std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
  for (const auto& record : hashRecords) {
    oldest = std::min(oldest, record.timestamp);
    sum += record.hashCount;
  }
  if (sum == 0) return 0;
  const std::int64_t elapsed = now() - oldest;
  return elapsed <= 0 ? 0 : PerMinute(sum, elapsed);
}

double HashSpeedCalculator::getSpeedForDuration(std::int64_t window) {
  std::lock_guard lock(mu);
  const std::int64_t t = now();
  const std::int64_t threshold = t - window;
  std::int64_t sum = 0;
  std::int64_t first = 0;
  bool taken = false;
  for (const auto& record : hashRecords) {
    if (record.timestamp < threshold) continue;
    if (!taken) first = record.timestamp;
    taken = true;
    sum += record.hashCount;
  }
  if (sum == 0 || t - first == 0) return 0;
  return PerMinute(sum, t - first);
}

double HashSpeedCalculator::GetSpeedPerMinute() { return getSpeedForDuration(60); }
double HashSpeedCalculator::GetSpeed5Minutes() { return getSpeedForDuration(300); }
double HashSpeedCalculator::GetSpeed10Minutes() { return getSpeedForDuration(600); }
double HashSpeedCalculator::GetSpeed15Minutes() { return getSpeedForDuration(900); }
double HashSpeedCalculator::GetSpeed20Minutes() { return getSpeedForDuration(1200); }

std::map<std::string, double> HashSpeedCalculator::GetSpeedStats() {
  return {{"5min", GetSpeed5Minutes()},
          {"10min", GetSpeed10Minutes()},
          {"20min", GetSpeed20Minutes()},
          {"Average", AverageHashCount()}};
}

}  // namespace client::miner::util
