/*
 * Implements the miner handle and its creation. The core and the cancel count are atomics used
 * without a lock. create_miner builds the boot configuration from the environment and the kernel
 * bytes, then wraps the started serf in a shared handle.
 */
#include "ffi/miner.h"

#include <cstdio>
#include <string>
#include <utility>

#include "prover_jets/hot.h"
#include "vm/log.h"

NockMiner::NockMiner(std::shared_ptr<const nockhost::kernel::form::SerfHandle> serf,
                     vm::interpreter::NockCancelToken cancel)
    : serf_handle(std::move(serf)), cancel_token(std::move(cancel)) {}

std::optional<uint64_t> NockMiner::cpu_core() const {
  const uint64_t core = cpu_core_.load(std::memory_order_relaxed);
  // kNoCore marks that no affinity call has set a core, so it maps to an empty optional.
  return core == kNoCore ? std::nullopt : std::optional(core);
}

void NockMiner::set_cpu_core(uint64_t core) { cpu_core_.store(core, std::memory_order_relaxed); }

// Counted first, so a step that the cancel interrupts ends after the count.
bool NockMiner::cancel() {
  cancels_.fetch_add(1);
  return cancel_token.cancel();
}

uint64_t NockMiner::cancels() const { return cancels_.load(); }

namespace ffi::miner {

using nockhost::kernel::form::SerfBootConfig;
using nockhost::kernel::form::SerfHandle;

std::unique_ptr<NockMiner> create_miner(std::span<const uint8_t> kernel, int32_t core, const env::EngineEnv& env) {
  if (!env.test_jets) {
    std::fprintf(stderr, "NOCK_TEST_JETS: %s\n", env.test_jets.error().c_str());
    return nullptr;
  }
  SerfBootConfig config{};
  // -1 pins nothing; any other value is taken as its 64-bit two's complement.
  if (core != -1) config.core = static_cast<uint64_t>(static_cast<int64_t>(core));
  config.prover_hot_state = prover_jets::hot::produce_prover_hot_state();
  // Each miner gets its own deep copy of the test jets, since the parsed ones stay in the
  // process-wide environment.
  config.test_jets = env::copy_test_jets(*env.test_jets);
  config.kernel_jam.assign(kernel.begin(), kernel.end());
  const uint64_t ratio = env::mem_ratio();
  vm::log::emit(vm::log::Level::Debug, "ffi::poke", "NOCK_MEM_RATIO: " + std::to_string(ratio));
  config.stack_words = env::stack_words_for_ratio(ratio);

  auto serf = SerfHandle::new_(std::move(config));
  if (!serf) return nullptr;
  auto handle = std::make_shared<const SerfHandle>(std::move(*serf));
  // The token is copied out before the handle is moved into the miner, since the moved-from
  // pointer can no longer reach it.
  vm::interpreter::NockCancelToken cancel = handle->cancel_token;
  return std::make_unique<NockMiner>(std::move(handle), std::move(cancel));
}

}  // namespace ffi::miner
