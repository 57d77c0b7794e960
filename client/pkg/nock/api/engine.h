#pragma once
// The mining engine library's exported functions that the binding calls, as
// one table of function pointers: the linked library fills it for the
// program, and tests hand in an engine of their own.

#include <cstdint>

namespace client::pkg::nock::api {

struct Engine {
  void* (*create_nock_miner)(std::int32_t core);
  void (*free_nock_miner)(void* miner);
  std::int32_t (*nock_miner_mining_once)(void* miner, const std::uint8_t* payload, std::uint64_t payload_len,
                                         const std::uint8_t* nonce, std::uint64_t nonce_len, std::uint8_t** poke,
                                         std::uint64_t* poke_len, std::uint8_t** next_nonce,
                                         std::uint64_t* next_nonce_len);
  std::int32_t (*nock_miner_cancel)(void* miner);
  std::int32_t (*nock_miner_mining)(void* miner, const std::uint8_t* cause, std::uint64_t cause_len,
                                    std::uint8_t** out, std::uint64_t* out_len);
  std::int32_t (*nock_miner_mining_all)(void* miner, const char* payload, std::uint64_t payload_len,
                                        const char* nonce, std::uint64_t nonce_len, std::uint8_t** out,
                                        std::uint64_t* out_len);
  std::int32_t (*nock_miner_mining_once_bytes)(void* miner, const std::uint8_t* header, std::uint64_t header_len,
                                               const std::uint8_t* version, std::uint64_t version_len,
                                               const std::uint8_t* target, std::uint64_t target_len,
                                               const std::uint8_t* nonce, std::uint64_t nonce_len,
                                               std::uint64_t pow_len, std::uint8_t** poke, std::uint64_t* poke_len,
                                               std::uint8_t** next_nonce, std::uint64_t* next_nonce_len);
  std::int32_t (*nock_miner_set_cpu_affinity)(void* miner, std::uint64_t core);
  std::int32_t (*target_to_bytes_ffi)(const char* target, std::uint64_t target_len, std::uint8_t** out,
                                      std::uint64_t* out_len);
  std::int32_t (*random_nonce_string_ffi)(char** out, std::uint64_t* out_len);
  void (*free_mining_result)(void* buffer);
  void (*free_mining_bytes_result)(void* poke, void* next_nonce);
  void (*free_target_bytes_result)(void* buffer);
};

}  // namespace client::pkg::nock::api
