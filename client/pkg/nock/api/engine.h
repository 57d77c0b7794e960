#pragma once
// The mining engine library's exported functions that the binding calls, as
// one table of function pointers of exactly the library's types: the linked
// library fills it for the program, and tests hand in an engine of their own.

#include "ffi/nock_ffi.h"

namespace client::pkg::nock::api {

struct Engine {
  decltype(&::create_nock_miner) create_nock_miner;
  decltype(&::free_nock_miner) free_nock_miner;
  decltype(&::nock_miner_mining_once) nock_miner_mining_once;
  decltype(&::nock_miner_cancel) nock_miner_cancel;
  decltype(&::nock_miner_mining) nock_miner_mining;
  decltype(&::nock_miner_mining_all) nock_miner_mining_all;
  decltype(&::nock_miner_mining_once_bytes) nock_miner_mining_once_bytes;
  decltype(&::nock_miner_set_cpu_affinity) nock_miner_set_cpu_affinity;
  decltype(&::nock_miner_get_logical_cpu_count) nock_miner_get_logical_cpu_count;
  decltype(&::target_to_bytes_ffi) target_to_bytes_ffi;
  decltype(&::random_nonce_string_ffi) random_nonce_string_ffi;
  decltype(&::free_mining_result) free_mining_result;
  decltype(&::free_mining_bytes_result) free_mining_bytes_result;
  decltype(&::free_target_bytes_result) free_target_bytes_result;
  decltype(&::free_random_nonce_result) free_random_nonce_result;
};

}  // namespace client::pkg::nock::api
