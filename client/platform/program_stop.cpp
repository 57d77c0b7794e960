/*
 * Records the program's single stop status behind a mutex and condition variable. It also runs a
 * thread that turns the first stop signal into a stop with status 0 and any later one into an
 * immediate exit with status 1.
 */
#include "platform/program_stop.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "utils/new_thread.h"

namespace client::platform {

bool ProgramStop::Ask(int status) {
  std::lock_guard hold(mu_);
  if (status_) return false;
  status_ = status;
  asked_.notify_all();
  return true;
}

int ProgramStop::Wait() {
  std::unique_lock hold(mu_);
  asked_.wait(hold, [this] { return status_.has_value(); });
  return *status_;
}

bool ProgramStop::Asked() const {
  std::lock_guard hold(mu_);
  return status_.has_value();
}

std::expected<std::unique_ptr<StopSignalWatch>, std::string> StopSignalWatch::Start(const sigset_t& stopSignals,
                                                                                    ProgramStop& stop) {
  std::unique_ptr<StopSignalWatch> watch(new StopSignalWatch);
  // The thread gets a raw pointer because the watch owns the thread and joins it in its
  // destructor, so the pointer outlives the thread's use of it.
  auto thread = utils::NewThread([watch = watch.get(), stopSignals, &stop] { watch->Watch(stopSignals, stop); });
  if (!thread) return std::unexpected(thread.error());
  watch->thread_ = std::move(*thread);
  return watch;
}

// The thread waits in sigwait, which only a stop signal ends: one sent to
// the thread alone, once `ending_` is set, tells it to go.
StopSignalWatch::~StopSignalWatch() {
  if (!thread_.joinable()) return;
  ending_ = true;
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void StopSignalWatch::Watch(const sigset_t& stopSignals, ProgramStop& stop) const {
  for (;;) {
    int signal = 0;
    if (sigwait(&stopSignals, &signal) != 0) continue;
    if (ending_) return;
    // Ask fails only when a stop is already recorded, so a second signal falls through to the
    // forced exit.
    if (stop.Ask(0)) continue;
    std::fflush(stdout);
    std::_Exit(1);
  }
}

}  // namespace client::platform
