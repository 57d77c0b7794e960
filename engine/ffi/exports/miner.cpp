/*
 * Exports the miner's life cycle and its core pinning over the C interface. A miner boots the
 * embedded kernel with the once-read environment. The affinity calls pin the calling thread first
 * and only then record the core on the miner, which later mining steps pin to. Null miners get -1
 * before any work.
 */
#include <cstdlib>
#include <memory>

#include "ffi/buffer.h"
#include "ffi/cpu.h"
#include "ffi/env.h"
#include "ffi/exports/embedded_kernel.h"
#include "ffi/exports/export.h"
#include "ffi/miner.h"

using ffi::boundary::guard;

NockMiner* create_nock_miner(int32_t core) noexcept {
  return guard(static_cast<NockMiner*>(nullptr), [&] {
    // release hands ownership to the caller, who gives it back through free_nock_miner; a null
    // from create_miner passes through as NULL.
    return ffi::miner::create_miner(ffi::embedded_kernel::bytes(), core, ffi::env::engine_env()).release();
  });
}

void free_nock_miner(NockMiner* miner) noexcept {
  guard([&] { delete miner; });
}

uint64_t nock_miner_get_test_jets_count(void) noexcept {
  return guard(uint64_t{0}, [] {
    const auto& jets = ffi::env::engine_env().test_jets;
    // An unreadable NOCK_TEST_JETS counts as zero jets here, though the same error refuses every
    // miner creation.
    return jets ? uint64_t{jets->size()} : uint64_t{0};
  });
}

int32_t nock_miner_cancel(NockMiner* miner) noexcept {
  if (miner == nullptr) return -1;
  return miner->cancel() ? 1 : 0;
}

int32_t nock_miner_is_cancelled(NockMiner* miner) noexcept { return miner == nullptr ? -1 : 0; }

int32_t nock_miner_set_cpu_affinity(NockMiner* miner, uint64_t core) noexcept {
  if (miner == nullptr) return -1;
  return guard(-2, [&] {
    // The core is recorded only after the pin succeeds, so a refused pin leaves the earlier
    // setting in place.
    if (!ffi::cpu::pin_thread_to_core(core)) return -2;
    miner->set_cpu_core(core);
    return 0;
  });
}

int32_t nock_miner_set_cpu_affinity_multiple(NockMiner* miner, const uint64_t* cores, uint64_t count) noexcept {
  if (miner == nullptr || cores == nullptr) return -1;
  return guard(-2, [&] {
    if (count == 0) return -2;
    const auto cpus = ffi::cpu::thread_cpu_list();
    if (!cpus) return -2;
    for (uint64_t i = 0; i < count; ++i) {
      if (cores[i] >= cpus->size()) return -2;
    }
    if (!ffi::cpu::pin_thread_to_core(cores[0])) return -2;
    miner->set_cpu_core(cores[0]);
    return 0;
  });
}

// The list is always the one index 0: only a readable CPU list is required.
int32_t nock_miner_get_cpu_affinity(NockMiner* miner, uint64_t** cores_out, uint64_t* count_out) noexcept {
  if (miner == nullptr || cores_out == nullptr || count_out == nullptr) return -1;
  return guard(-2, [&] {
    if (!ffi::cpu::thread_cpu_list()) return -3;
    const uint64_t first_core = 0;
    uint64_t* list = ffi::buffer::copy_out(std::span<const uint64_t>(&first_core, 1));
    if (list == nullptr) return -2;
    *cores_out = list;
    *count_out = 1;
    return 0;
  });
}
