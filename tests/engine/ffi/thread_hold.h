#pragma once
// Holds another thread still, wherever it is, for as long as a ThreadHold
// lives: a signal makes that thread wait inside the handler. A test can then
// act while, say, a serf thread provably stays inside an evaluation, instead
// of racing it. One hold at a time per process.

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

namespace ffi::testing {

class ThreadHold {
 public:
  // Returns once the thread is held.
  explicit ThreadHold(pthread_t thread) {
    sem_init(&held_, 0, 0);
    sem_init(&released_, 0, 0);
    sem_init(&gone_, 0, 0);
    struct sigaction action {};
    action.sa_handler = hold_here;
    sigemptyset(&action.sa_mask);
    sigaction(kSignal, &action, &previous_);
    pthread_kill(thread, kSignal);
    wait(held_);
  }
  // Lets the thread go on, once it has left the semaphores alone.
  ~ThreadHold() {
    sem_post(&released_);
    wait(gone_);
    sigaction(kSignal, &previous_, nullptr);
    sem_destroy(&held_);
    sem_destroy(&released_);
    sem_destroy(&gone_);
  }
  ThreadHold(const ThreadHold&) = delete;
  ThreadHold& operator=(const ThreadHold&) = delete;

 private:
  static constexpr int kSignal = SIGUSR2;

  // The handler reaches the hold only through these.
  static inline sem_t held_, released_, gone_;

  // sem_wait may end early on a signal.
  static void wait(sem_t& semaphore) {
    while (sem_wait(&semaphore) != 0) {
    }
  }
  // Only async-signal-safe calls.
  static void hold_here(int) {
    sem_post(&held_);
    wait(released_);
    sem_post(&gone_);
  }

  struct sigaction previous_ {};
};

}  // namespace ffi::testing
