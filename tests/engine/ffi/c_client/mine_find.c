/* A C caller of the engine library: mines one block on the stand-in kernel
 * (version %find) and checks that the proof's dig meets the target. Exit
 * status 0 when it does. */
#include <stdio.h>
#include <string.h>

#include "nock_ffi.h"

#define FAIL(...)                 \
  do {                            \
    fprintf(stderr, __VA_ARGS__); \
    return 1;                     \
  } while (0)

int main(void) {
  /* Noun texts of the atoms %find and %head. */
  static const char version[] = "wDdLcyMD";
  static const char header[] = "wEcrCyMD";
  static const uint8_t target_bytes[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

  char target[2 * sizeof target_bytes + 8 + 1];
  const int32_t target_len = bytes_to_target_ffi(target_bytes, sizeof target_bytes, target);
  if (target_len <= 0) FAIL("bytes_to_target_ffi: %d\n", target_len);
  target[target_len] = '\0';

  char payload[256];
  const int payload_len = snprintf(payload, sizeof payload,
                                   "{\"job_id\":1,\"block_header\":\"%s\",\"version\":\"%s\","
                                   "\"target\":\"%s\",\"pow_len\":64}",
                                   header, version, target);

  char* nonce = NULL;
  uint64_t nonce_len = 0;
  if (random_nonce_string_ffi(&nonce, &nonce_len) != 0) FAIL("random_nonce_string_ffi failed\n");

  NockMiner* miner = create_nock_miner(-1);
  if (miner == NULL) FAIL("create_nock_miner gave NULL\n");

  uint8_t* poke = NULL;
  uint8_t* next = NULL;
  uint64_t poke_len = 0;
  uint64_t next_len = 0;
  const int32_t status = nock_miner_mining_once(miner, payload, (uint64_t)payload_len, nonce, nonce_len, &poke,
                                                &poke_len, &next, &next_len);
  free_random_nonce_result(nonce);
  if (status != 0) FAIL("nock_miner_mining_once: %d\n", status);
  if (poke_len == 0) FAIL("no block found\n");

  char dig[128];
  const int32_t dig_len = parse_poke_dig_ffi(poke, poke_len, dig);
  if (dig_len <= 0) FAIL("parse_poke_dig_ffi: %d\n", dig_len);
  const int32_t meets = check_target_ffi(dig, (uint64_t)dig_len, target, (uint64_t)target_len);
  free_mining_result(poke);
  free_mining_result(next);
  free_nock_miner(miner);
  if (meets != 1) FAIL("check_target_ffi: %d\n", meets);
  printf("found a block whose dig meets the target\n");
  return 0;
}
