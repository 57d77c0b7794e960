#ifndef NOCK_FFI_H
#define NOCK_FFI_H
/*
 * The mining engine's C interface.
 *
 * Conventions shared by every function:
 * - Statuses are int32_t: 0 success, -1 a required pointer is null; the meaning
 *   of -2, -3 and -4 is given per function below.
 * - Input texts and byte strings are a pointer and a byte count. Texts are read
 *   as UTF-8, every ill-formed sequence replaced by U+FFFD; no terminating zero
 *   is expected and none is written.
 * - Noun text is standard padded Base64 (RFC 4648) of a noun's jam bytes.
 * - A buffer the library hands out is malloc'd at exactly the output's length
 *   and released once with the release function named for the call that made
 *   it. Functions that write into a caller's buffer take no capacity: the
 *   caller provides the room stated at the function, a formula of the input
 *   lengths alone, and the function never writes past it. A result that would
 *   not fit (the canonical form of a noun another writer jammed can be longer
 *   than its input) is not written: the function fails with its error status
 *   after one line on stderr saying so.
 * - Output slots and caller buffers are written only on success.
 */

#include <stdint.h>

#ifdef __cplusplus
#define NOCK_FFI_NOEXCEPT noexcept
extern "C" {
#else
#define NOCK_FFI_NOEXCEPT
#endif

/* One miner: a booted kernel on its own "serf" thread. */
typedef struct NockMiner NockMiner;

/* A noun held outside any kernel; no function of this interface hands one out. */
typedef struct NockSlab NockSlab;

/* ---- Miner handle ---- */

/* A new miner whose serf thread is pinned to the core-th CPU it may run on
 * (modulo their number); -1 pins nothing. NULL when the kernel fails to boot
 * (NOCK_MEM_RATIO=0 leaves it no stack) or NOCK_TEST_JETS cannot be read (one
 * line on stderr). Blocks until the kernel has booted. */
NockMiner* create_nock_miner(int32_t core) NOCK_FFI_NOEXCEPT;
/* Releases a miner; NULL does nothing. Never waits for the serf thread. */
void free_nock_miner(NockMiner* miner) NOCK_FFI_NOEXCEPT;
/* Number of test jets named by NOCK_TEST_JETS. */
uint64_t nock_miner_get_test_jets_count(void) NOCK_FFI_NOEXCEPT;

/* ---- Mining ----
 * Input too large for the miner's stack fails its call alone (-3 for
 * nock_miner_mining, -4 for the others) after one line on stderr ("serf: poke
 * refused: ..."); the miner goes on. Decoding input into nouns stops as soon
 * as they would take more than the stack's free room, so the nouns a refusal
 * builds stay within the miner's room; the steps before the decoding (parsing
 * the payload's JSON and copying its texts, decoding Base64, copying the bytes
 * into words) still cost time and memory in proportion to the input. An event
 * whose answer the stack has no room to keep fails as well, and the kernel
 * stays as it was. A miner decodes a task's fields once and reuses them for
 * as long as its calls bring the same texts.
 * A miner whose serf thread has ended (a fatal error in the kernel host) can
 * no longer mine: the call during which it ended and every later mining call
 * fail with -4 after the line "the miner's serf thread has ended" on stderr,
 * later ones at once, before their input is read. Free such a miner and
 * create a new one. */

/* One mining step. payload: the JSON task {"job_id", "block_header",
 * "version", "target", "pow_len"}; nonce: noun text, NULL or empty (or blank)
 * to draw one. Outputs: jam of the proof poke (empty when no block was found)
 * and jam of the next (or winning) nonce, each released with
 * free_mining_result. -2 payload not acceptable, -3 allocation failed (no
 * buffer handed over), -4 the step failed (pow_len of 2^63 or more included). */
int32_t nock_miner_mining_once(NockMiner* miner,
                               const char* payload, uint64_t payload_len,
                               const char* nonce, uint64_t nonce_len,
                               uint8_t** poke_out, uint64_t* poke_len_out,
                               uint8_t** nonce_out, uint64_t* nonce_len_out) NOCK_FFI_NOEXCEPT;

/* Pokes the kernel with a caller-jammed cause; the output is the jam of the
 * whole effect list (free_mining_result). -2 allocation failed, -3 the cause
 * is not a jam or the poke failed, -4 the serf thread has ended. */
int32_t nock_miner_mining(NockMiner* miner,
                          const uint8_t* cause, uint64_t cause_len,
                          uint8_t** out, uint64_t* out_len) NOCK_FFI_NOEXCEPT;

/* Mining steps from nonce on until a block is found; the output is the JSON
 * text {"poke":"<noun text>","nonce":"<noun text>"} (free_mining_result).
 * -2 payload not acceptable, -3 allocation failed, -4 a step failed or the
 * miner was cancelled: nock_miner_cancel made while the loop runs, during a
 * step or between two, ends it after the current step (the error text,
 * shown nowhere, is "mining cancelled"). */
int32_t nock_miner_mining_all(NockMiner* miner,
                              const char* payload, uint64_t payload_len,
                              const char* nonce, uint64_t nonce_len,
                              char** out, uint64_t* out_len) NOCK_FFI_NOEXCEPT;

/* One mining step from raw atom bytes (least significant byte first; NULL or
 * empty gives 0, an empty nonce is drawn), the version as noun text. Outputs
 * as nock_miner_mining_once, released together with free_mining_bytes_result.
 * -3 allocation failed, -4 the step failed. */
int32_t nock_miner_mining_once_bytes(NockMiner* miner,
                                     const uint8_t* header, uint64_t header_len,
                                     const char* version, uint64_t version_len,
                                     const uint8_t* target, uint64_t target_len,
                                     const uint8_t* nonce, uint64_t nonce_len,
                                     uint64_t pow_len,
                                     uint8_t** poke_out, uint64_t* poke_len_out,
                                     uint8_t** nonce_out, uint64_t* nonce_len_out) NOCK_FFI_NOEXCEPT;

/* ---- CPU affinity, CPU counts and cancellation ---- */

/* Pins the calling thread to the core-th CPU of its CPU list and makes every
 * later mining step on this miner do the same. -2 out of range or refused. */
int32_t nock_miner_set_cpu_affinity(NockMiner* miner, uint64_t core) NOCK_FFI_NOEXCEPT;
/* As nock_miner_set_cpu_affinity with cores[0], after checking every entry.
 * -2 empty list, an entry out of range, or refused. */
int32_t nock_miner_set_cpu_affinity_multiple(NockMiner* miner,
                                             const uint64_t* cores, uint64_t count) NOCK_FFI_NOEXCEPT;
/* Writes a one-entry list (free_cpu_affinity_result). -2 allocation failed,
 * -3 the CPU list is unreadable. */
int32_t nock_miner_get_cpu_affinity(NockMiner* miner,
                                    uint64_t** cores_out, uint64_t* count_out) NOCK_FFI_NOEXCEPT;
/* CPUs the calling thread may run on (ignores a control-group limit). */
uint64_t nock_miner_get_cpu_count(void) NOCK_FFI_NOEXCEPT;
/* CPUs the process may use: the calling thread's CPUs (else the online
 * processors), or the CPU quota of the process's own control group, rounded
 * up, when that is fewer; a quota set only on a parent group is not read. */
uint64_t nock_miner_get_logical_cpu_count(void) NOCK_FFI_NOEXCEPT;
/* 1 a running evaluation was cancelled, 0 nothing to cancel. Any thread.
 * A nock_miner_mining_all loop ends on either. */
int32_t nock_miner_cancel(NockMiner* miner) NOCK_FFI_NOEXCEPT;
/* 0 for a miner. */
int32_t nock_miner_is_cancelled(NockMiner* miner) NOCK_FFI_NOEXCEPT;

/* ---- Release functions (each ignores NULL) ---- */

void free_mining_result(uint8_t* buffer) NOCK_FFI_NOEXCEPT;
void free_mining_bytes_result(uint8_t* poke, uint8_t* nonce) NOCK_FFI_NOEXCEPT;
void free_target_bytes_result(uint8_t* buffer) NOCK_FFI_NOEXCEPT;
void free_random_nonce_result(char* text) NOCK_FFI_NOEXCEPT;
void free_slab_encode_result(char* text) NOCK_FFI_NOEXCEPT;
void free_slab_decode_result(uint8_t* buffer) NOCK_FFI_NOEXCEPT;
void free_cpu_affinity_result(uint64_t* cores) NOCK_FFI_NOEXCEPT;

/* ---- Noun text ---- */

/* Writes the canonical noun text of the noun that text holds; returns 0.
 * Room: text_len bytes (text this library wrote comes back as it is). -2 text
 * is not noun text, or its canonical text is longer (one line on stderr). */
int32_t slab_encode_ffi(const char* text, uint64_t text_len, char* out) NOCK_FFI_NOEXCEPT;
/* Writes the canonical jam bytes of the noun that text holds and returns
 * their count (at least 1). Room: floor(3 * text_len / 4) bytes. -3 text is
 * not noun text, or its canonical jam does not fit the room (one line on
 * stderr). */
int32_t slab_decode_ffi(const char* text, uint64_t text_len, uint8_t* out) NOCK_FFI_NOEXCEPT;
/* Releases a slab this library handed out; anything else, NULL included, is
 * left alone. */
void free_target_slab_result(NockSlab* slab) NOCK_FFI_NOEXCEPT;

/* ---- Targets ---- */

/* The big-endian bytes of the target [%bn limbs] that text holds, 4 per limb
 * (free_target_bytes_result). -2 allocation failed, -3 not a target's text. */
int32_t target_to_bytes_ffi(const char* text, uint64_t text_len,
                            uint8_t** bytes_out, uint64_t* bytes_len_out) NOCK_FFI_NOEXCEPT;
/* Writes the noun text of the target of big-endian bytes (a multiple of 4)
 * and returns its length. Room: 2 * bytes_len + 8. -3 length not a multiple
 * of 4. */
int32_t bytes_to_target_ffi(const uint8_t* bytes, uint64_t bytes_len, char* out) NOCK_FFI_NOEXCEPT;
/* 1 when the dig atom is at most the target, 0 when greater or not an atom;
 * -1 also when a text is not noun text or the target text is no target. */
int32_t check_target_ffi(const char* dig, uint64_t dig_len,
                         const char* target, uint64_t target_len) NOCK_FFI_NOEXCEPT;

/* ---- Random nonces ---- */

/* Writes the noun text of a fresh random nonce (room: 68) and its length. */
int32_t random_nonce_ffi(char* out, uint64_t* out_len) NOCK_FFI_NOEXCEPT;
/* The same in a new buffer (free_random_nonce_result). -2 allocation failed. */
int32_t random_nonce_string_ffi(char** text_out, uint64_t* text_len_out) NOCK_FFI_NOEXCEPT;

/* ---- Poke dig extraction ---- */

/* Writes the noun text of the dig of a jammed poke [x y prf dig rest] and
 * returns its length. Room: 4 * ceil(poke_len / 3) bytes. -2 not a jam, -4
 * not of that shape, or the dig's text does not fit the room (one line on
 * stderr). */
int32_t parse_poke_dig_ffi(const uint8_t* poke, uint64_t poke_len, char* out) NOCK_FFI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* NOCK_FFI_H */
