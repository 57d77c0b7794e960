#pragma once
// The program's stop: asked for once, by the first SIGINT or SIGTERM or from
// inside (a forced upgrade), with the status the program ends with once its
// orderly stop is done. A stop signal that finds the stop asked for already
// ends the process at once with status 1, whatever the stop is waiting for.

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace client::platform {

class ProgramStop {
 public:
  // False when the stop was asked for already; its first status stays.
  bool Ask(int status);
  // Waits until the stop is asked for; gives its status.
  int Wait();
  // Whether the stop was asked for already.
  bool Asked() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable asked_;
  std::optional<int> status_;
};

// Takes SIGINT and SIGTERM, blocked in every thread (BlockStopSignals), on a
// thread of its own while it lives: the first asks `stop` for status 0.
class StopSignalWatch {
 public:
  // The system's reason when it cannot start the thread.
  static std::expected<std::unique_ptr<StopSignalWatch>, std::string> Start(const sigset_t& stopSignals,
                                                                            ProgramStop& stop);
  // Ends the thread; a stop signal from now on stays pending.
  ~StopSignalWatch();
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

 private:
  StopSignalWatch() = default;
  void Watch(const sigset_t& stopSignals, ProgramStop& stop) const;

  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace client::platform
