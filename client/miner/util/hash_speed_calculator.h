#pragma once
// Attempt-rate statistics: the attempts finished in each of the last 1200
// seconds, one count a second, so that every window up to 20 minutes is
// covered whole at any rate. Rates are attempts per minute, and none exceeds
// the attempts finished since mining started over the time since then.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace client::miner::util {

class HashSpeedCalculator {
 public:
  using Clock = std::function<std::int64_t()>;  // Unix seconds

  explicit HashSpeedCalculator(Clock now = UnixNow);

  // Mining starts: the windows begin no earlier than this second. Every rate
  // is 0 before.
  void Start();
  void IncrementHashCount(std::int64_t count);
  // Over every second kept: the last 20 minutes.
  double AverageHashCount();
  double GetSpeedPerMinute();
  double GetSpeed5Minutes();
  double GetSpeed10Minutes();
  double GetSpeed15Minutes();
  double GetSpeed20Minutes();
  // "5min", "10min", "20min" and "Average".
  std::map<std::string, double> GetSpeedStats();

  static std::int64_t UnixNow();

 private:
  static constexpr std::int64_t kLongestWindow = 1200;

  struct secondCount {
    std::int64_t second;  // Unix seconds
    std::int64_t count;
  };

  // The attempts of the `window` whole seconds before the current one, over
  // those seconds. Until mining has run for `window` seconds, the window
  // starts at the second mining started: a young miner is measured over the
  // time it has mined, the time its first attempts took included.
  double getSpeedForDuration(std::int64_t window);
  secondCount& slotOf(std::int64_t second);
  // The clock's second; a clock gone back past the start moves the start
  // there. Under mu.
  std::int64_t currentSecond();

  std::mutex mu;
  // Second s counts in slot s mod size. One slot more than the longest
  // window, so that the current second, still counting, never takes the
  // slot of a second the longest window reads.
  std::array<secondCount, kLongestWindow + 1> seconds{};
  // The second mining started, or the earliest second seen since when the
  // clock went back past it.
  std::optional<std::int64_t> startTime;
  const Clock now;
};

}  // namespace client::miner::util
