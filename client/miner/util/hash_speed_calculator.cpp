/*
 * Counts finished attempts in a ring of per-second slots, each tagged with its second. It turns
 * the counts over a window into a per-minute rate. Every public call takes mu, so GetSpeedStats
 * reads its four rates at slightly different instants.
 */
#include "miner/util/hash_speed_calculator.h"

#include <algorithm>
#include <chrono>

namespace client::miner::util {

HashSpeedCalculator::HashSpeedCalculator(Clock clock) : now(std::move(clock)) {}

std::int64_t HashSpeedCalculator::UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

HashSpeedCalculator::secondCount& HashSpeedCalculator::slotOf(std::int64_t second) {
  const auto size = static_cast<std::int64_t>(seconds.size());
  // Adding size before the second modulo keeps negative seconds in range: -1 maps to slot 1200.
  return seconds[static_cast<std::size_t>((second % size + size) % size)];
}

void HashSpeedCalculator::Start() {
  std::lock_guard lock(mu);
  startTime = now();
}

std::int64_t HashSpeedCalculator::currentSecond() {
  const std::int64_t t = now();
  // Pulling the start back keeps from ≤ t, so the window never runs backwards.
  if (startTime && t < *startTime) startTime = t;
  return t;
}

void HashSpeedCalculator::IncrementHashCount(std::int64_t count) {
  std::lock_guard lock(mu);
  const std::int64_t t = currentSecond();
  secondCount& slot = slotOf(t);
  // A slot still tagged with an older second is reused: it is cleared and retagged before
  // counting.
  if (slot.second != t) slot = {t, 0};
  slot.count += count;
}

double HashSpeedCalculator::getSpeedForDuration(std::int64_t window) {
  std::lock_guard lock(mu);
  const std::int64_t t = currentSecond();
  if (!startTime) return 0;
  // Example: start 100, now 130, window 60. from = max(70, 100) = 100, so seconds 100..129 are
  // summed.
  const std::int64_t from = std::max(t - window, *startTime);
  // Reading in the same second mining started gives 0 and avoids dividing by zero.
  if (from >= t) return 0;
  std::int64_t sum = 0;
  for (std::int64_t second = from; second < t; ++second) {
    // A slot still holding an older second, or a later one from before the
    // clock went back, counted nothing in this one.
    if (const secondCount& slot = slotOf(second); slot.second == second) sum += slot.count;
  }
  // Continuing the example, 300 attempts over 30 seconds gives 300 / 30 × 60 = 600 per minute.
  return static_cast<double>(sum) / static_cast<double>(t - from) * 60;
}

double HashSpeedCalculator::AverageHashCount() { return getSpeedForDuration(kLongestWindow); }
double HashSpeedCalculator::GetSpeedPerMinute() { return getSpeedForDuration(60); }
double HashSpeedCalculator::GetSpeed5Minutes() { return getSpeedForDuration(300); }
double HashSpeedCalculator::GetSpeed10Minutes() { return getSpeedForDuration(600); }
double HashSpeedCalculator::GetSpeed15Minutes() { return getSpeedForDuration(900); }
// Identical to AverageHashCount: both use the longest window.
double HashSpeedCalculator::GetSpeed20Minutes() { return getSpeedForDuration(kLongestWindow); }

std::map<std::string, double> HashSpeedCalculator::GetSpeedStats() {
  return {{"5min", GetSpeed5Minutes()},
          {"10min", GetSpeed10Minutes()},
          {"20min", GetSpeed20Minutes()},
          {"Average", AverageHashCount()}};
}

}  // namespace client::miner::util
