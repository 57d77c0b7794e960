/*
 * Exposes the mining library linked into the program as one Engine table of function pointers,
 * which both the wrapper and the miners receive.
 */
#include "program/linked_engine.h"

namespace client::program {

const pkg::nock::api::Engine& LinkedEngine() {
  // As a function-local static, the table is built once on the first call, even when callers run
  // on several threads, and every call returns the same object.
  static const pkg::nock::api::Engine engine{
      .create_nock_miner = ::create_nock_miner,
      .free_nock_miner = ::free_nock_miner,
      .nock_miner_mining_once = ::nock_miner_mining_once,
      .nock_miner_cancel = ::nock_miner_cancel,
      .nock_miner_mining = ::nock_miner_mining,
      .nock_miner_mining_all = ::nock_miner_mining_all,
      .nock_miner_mining_once_bytes = ::nock_miner_mining_once_bytes,
      .nock_miner_set_cpu_affinity = ::nock_miner_set_cpu_affinity,
      .nock_miner_get_logical_cpu_count = ::nock_miner_get_logical_cpu_count,
      .target_to_bytes_ffi = ::target_to_bytes_ffi,
      .random_nonce_string_ffi = ::random_nonce_string_ffi,
      .free_mining_result = ::free_mining_result,
      .free_mining_bytes_result = ::free_mining_bytes_result,
      .free_target_bytes_result = ::free_target_bytes_result,
      .free_random_nonce_result = ::free_random_nonce_result,
  };
  return engine;
}

}  // namespace client::program
