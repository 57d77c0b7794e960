#pragma once
// The miner handle behind the C interface's NockMiner: one booted kernel on
// its own "serf" thread, the cancel token that thread's interpreter checks,
// and the core (a position in the calling thread's CPU list) to which every
// mining step pins its calling thread, once the caller has asked for one.
//
// Creating a miner boots a private copy of the kernel bytes with the prover's
// hot jets and the test jets; releasing it never waits: the serf thread ends
// by itself once the last reference to its handle is gone.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "ffi/env.h"
#include "ffi/task_cache.h"
#include "nockhost/kernel/form/handle.h"
#include "vm/interpreter/cancel.h"

struct NockMiner {
  NockMiner(std::shared_ptr<const nockhost::kernel::form::SerfHandle> serf,
            vm::interpreter::NockCancelToken cancel);

  // The pinning core; none until an affinity call sets one.
  std::optional<uint64_t> cpu_core() const;
  void set_cpu_core(uint64_t core);

  // Cancels the running evaluation, if any (true then), and counts the
  // cancel: a loop of steps learns of one made between its evaluations too,
  // which the token does not keep.
  bool cancel();
  // Cancels made so far.
  uint64_t cancels() const;

  // A mining step holds its own reference while it pokes.
  const std::shared_ptr<const nockhost::kernel::form::SerfHandle> serf_handle;
  const vm::interpreter::NockCancelToken cancel_token;
  // The last task its steps decoded; a cache, so steps change it freely.
  mutable ffi::task_cache::TaskCache task_cache;

 private:
  // Cores are positions in a CPU list of at most 1024 entries, so the largest
  // value can stand for "none".
  static constexpr uint64_t kNoCore = UINT64_MAX;
  std::atomic<uint64_t> cpu_core_{kNoCore};
  std::atomic<uint64_t> cancels_{0};
};

namespace ffi::miner {

// A miner booting `kernel` (copied) whose serf thread pins itself to the
// `core`-th CPU of its list (modulo its length; -1 pins nothing), with the
// NockStack that NOCK_MEM_RATIO sizes. Null when the serf thread cannot start
// or ends before its handshake, and after one line on standard error when the
// environment's test jets could not be read.
std::unique_ptr<NockMiner> create_miner(std::span<const uint8_t> kernel, int32_t core, const env::EngineEnv& env);

}  // namespace ffi::miner
