/*
 * Exports the two CPU counts; guard's fallback of 1 stands in when a count cannot be produced.
 */
#include "ffi/cpu.h"
#include "ffi/exports/export.h"

using ffi::boundary::guard;

uint64_t nock_miner_get_cpu_count(void) noexcept {
  return guard(uint64_t{1}, [] { return ffi::cpu::cpu_count(); });
}

uint64_t nock_miner_get_logical_cpu_count(void) noexcept {
  return guard(uint64_t{1}, [] { return ffi::cpu::logical_cpu_count(); });
}
