#pragma once
// Attempt-rate statistics: one record per finished mining attempt, at most
// 999 kept, rates in attempts per minute over sliding windows.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace client::miner::util {

class HashSpeedCalculator {
 public:
  using Clock = std::function<std::int64_t()>;  // Unix seconds

  explicit HashSpeedCalculator(Clock now = UnixNow);

  void IncrementHashCount(std::int64_t count);
  // Over every kept record, divided by the age of the oldest.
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
  struct hashRecord {
    std::int64_t timestamp;
    std::int64_t hashCount;
  };

  // Counts the records of the last `window` seconds and divides by the age of
  // the oldest of them, not by the window.
  double getSpeedForDuration(std::int64_t window);

  std::mutex mu;
  std::deque<hashRecord> hashRecords;  // oldest first
  std::int64_t startTime = 0;
  std::int64_t totalCount = 0;
  const Clock now;
};

}  // namespace client::miner::util
