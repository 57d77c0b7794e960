/*
 * Exports the four mining calls. Each call first turns away a miner whose serf thread has ended.
 * It then decodes its input within the serf's free room and runs one step or a loop on the serf,
 * pinned to the miner's core. The jammed results are copied into malloc'd buffers that the caller
 * releases. Decoding or poke errors become per-call statuses, and paired outputs are filled
 * together or not at all.
 */
#include <cstdio>
#include <span>
#include <string>

#include "ffi/base64.h"
#include "ffi/buffer.h"
#include "ffi/exports/export.h"
#include "ffi/miner.h"
#include "ffi/payload.h"
#include "ffi/poke.h"
#include "ffi/protocol.h"
#include "ffi/slab.h"
#include "ffi/utf8.h"
#include "vm/log.h"

using ffi::boundary::guard;
using ffi::poke::debug;
using ffi::protocol::MiningResult;

namespace {

// A caller's byte string; a null pointer is the empty one whatever the length.
std::span<const uint8_t> bytes_or_empty(const uint8_t* bytes, uint64_t length) {
  return bytes == nullptr ? std::span<const uint8_t>() : std::span(bytes, length);
}

// Hands both byte strings of a step over, or neither: -3 when a buffer cannot
// be allocated.
int32_t hand_over(const MiningResult& result, uint8_t** poke_out, uint64_t* poke_len_out, uint8_t** nonce_out,
                  uint64_t* nonce_len_out) {
  uint8_t* poke = ffi::buffer::copy_out(std::span<const uint8_t>(result.poke));
  uint8_t* nonce = ffi::buffer::copy_out(std::span<const uint8_t>(result.nonce));
  // If either copy failed, both are released (the null one too) so the caller never owns just one
  // of the pair, and no output slot is written.
  if (poke == nullptr || nonce == nullptr) {
    ffi::buffer::release(poke);
    ffi::buffer::release(nonce);
    return -3;
  }
  *poke_out = poke;
  *poke_len_out = result.poke.size();
  *nonce_out = nonce;
  *nonce_len_out = result.nonce.size();
  return 0;
}

// The JSON text {"poke":"...","nonce":"..."} of a found block; noun texts
// need no escaping.
std::string found_block_json(const MiningResult& result) {
  // Base64 text holds no quote or backslash, so plain concatenation gives valid JSON: a poke jam
  // of byte 0x01 and a nonce jam of 0x02 give {"poke":"AQ==","nonce":"Ag=="}.
  return R"({"poke":")" + ffi::base64::encode(result.poke) + R"(","nonce":")" + ffi::base64::encode(result.nonce) +
         R"("})";
}

}  // namespace

int32_t nock_miner_mining_once(NockMiner* miner, const char* payload, uint64_t payload_len, const char* nonce,
                               uint64_t nonce_len, uint8_t** poke_out, uint64_t* poke_len_out, uint8_t** nonce_out,
                               uint64_t* nonce_len_out) noexcept {
  if (miner == nullptr || payload == nullptr || poke_out == nullptr || poke_len_out == nullptr ||
      nonce_out == nullptr || nonce_len_out == nullptr) {
    return -1;
  }
  // The nonce pointer is not checked: from_lossy receives it as given, and a null or empty nonce
  // asks the step to draw one.
  return guard(-4, [&] {
    if (ffi::poke::report_serf_ended(*miner)) return -4;
    const auto result = ffi::poke::mining_once(*miner, std::span(reinterpret_cast<const uint8_t*>(payload), payload_len),
                                               ffi::utf8::from_lossy(nonce, nonce_len));
    // The error is already the call's status, so it is returned unchanged.
    if (!result) return result.error();
    return hand_over(*result, poke_out, poke_len_out, nonce_out, nonce_len_out);
  });
}

int32_t nock_miner_mining(NockMiner* miner, const uint8_t* cause, uint64_t cause_len, uint8_t** out,
                          uint64_t* out_len) noexcept {
  if (miner == nullptr || cause == nullptr || out == nullptr || out_len == nullptr) return -1;
  return guard(-3, [&] {
    if (ffi::poke::report_serf_ended(*miner)) return -4;
    // A copy of the shared handle keeps the serf alive for the whole poke, independent of the
    // miner's own reference.
    const auto serf = miner->serf_handle;
    // The free room is read once and bounds the cue, so an oversized cause stops decoding before
    // it outgrows the stack.
    const uint64_t free = serf->room();
    ffi::poke::NounSlab slab;
    if (const auto cued = slab.cue_into(std::span(cause, cause_len), free); !cued) {
      // Only running out of room prints the refusal line; any other cue failure is a bad jam and
      // returns -3 without a line.
      if (cued.error() == nockhost::noun::slab::CueError::OutOfRoom) ffi::poke::refuse_out_of_room("poke", free);
      return -3;
    }
    auto effects = ffi::poke::poke_candidate(*serf, std::move(slab), miner->cpu_core());
    // An ended serf maps to -4; every other poke failure is -3.
    if (!effects) return effects.error() == ffi::poke::SERF_ENDED ? -4 : -3;
    const std::vector<uint8_t> jam = effects->jam();
    uint8_t* buffer = ffi::buffer::copy_out(std::span<const uint8_t>(jam));
    if (buffer == nullptr) return -2;
    *out = buffer;
    *out_len = jam.size();
    return 0;
  });
}

int32_t nock_miner_mining_all(NockMiner* miner, const char* payload, uint64_t payload_len, const char* nonce,
                              uint64_t nonce_len, char** out, uint64_t* out_len) noexcept {
  if (miner == nullptr || payload == nullptr || out == nullptr || out_len == nullptr) return -1;
  return guard(-4, [&] {
    if (ffi::poke::report_serf_ended(*miner)) return -4;
    const auto task =
        ffi::payload::decode_mining_payload(std::span(reinterpret_cast<const uint8_t*>(payload), payload_len));
    if (!task) return -2;
    const auto found = ffi::poke::mining_loop(*miner, *task, ffi::utf8::from_lossy(nonce, nonce_len));
    // Any failure of the loop, a cancel included, is -4, and its error text is dropped.
    if (!found) return -4;
    const std::string json = found_block_json(*found);
    char* buffer = ffi::buffer::copy_out(std::span<const char>(json));
    if (buffer == nullptr) return -3;
    *out = buffer;
    *out_len = json.size();
    return 0;
  });
}

int32_t nock_miner_mining_once_bytes(NockMiner* miner, const uint8_t* header, uint64_t header_len,
                                     const char* version, uint64_t version_len, const uint8_t* target,
                                     uint64_t target_len, const uint8_t* nonce, uint64_t nonce_len, uint64_t pow_len,
                                     uint8_t** poke_out, uint64_t* poke_len_out, uint8_t** nonce_out,
                                     uint64_t* nonce_len_out) noexcept {
  if (miner == nullptr || poke_out == nullptr || poke_len_out == nullptr || nonce_out == nullptr ||
      nonce_len_out == nullptr) {
    return -1;
  }
  return guard(-4, [&] {
    if (ffi::poke::report_serf_ended(*miner)) return -4;
    const auto step = [&]() -> std::expected<MiningResult, std::string> {
      ffi::protocol::MiningData data;
      // An absent or empty header gives the atom 0, as does an absent or empty target below.
      data.block_header = ffi::poke::atom_slab(bytes_or_empty(header, header_len));
      // The room is read before the version is decoded so that decoding stops at what the stack
      // can still take.
      const uint64_t free = miner->serf_handle->room();
      auto version_slab = ffi::slab::slab_from_base64(ffi::utf8::from_lossy(version, version_len), free);
      // Running out of room becomes the refusal text, which is the step's error; other decode
      // errors keep their own text.
      if (!version_slab && version_slab.error() == ffi::slab::OUT_OF_ROOM) {
        return std::unexpected(ffi::poke::refuse_out_of_room("poke", free));
      }
      if (!version_slab) return std::unexpected(std::move(version_slab.error()));
      data.version = std::move(*version_slab);
      data.target = ffi::poke::atom_slab(bytes_or_empty(target, target_len));
      data.pow_len = pow_len;
      const auto nonce_bytes = bytes_or_empty(nonce, nonce_len);
      auto nonce_slab =
          nonce_bytes.empty() ? ffi::protocol::random_nonce_noun() : ffi::poke::atom_slab(nonce_bytes);
      // The mining-data string is built only when debug logging is on, so its formatting costs
      // nothing otherwise.
      if (vm::log::enabled(vm::log::Level::Debug)) debug("mining data: " + ffi::protocol::mining_data_to_string(data));
      auto effects = ffi::poke::mine_candidate(miner->serf_handle, data, std::move(nonce_slab), miner->cpu_core());
      if (!effects) return std::unexpected(std::move(effects.error()));
      return ffi::protocol::parse_mine_result(std::move(*effects));
    }();
    if (!step) {
      // The failure line goes to standard output before -4 is returned.
      std::printf("Mining once bytes failed: %s\n",
                  ffi::protocol::debug_string(ffi::protocol::ErrorInfo{step.error()}).c_str());
      return -4;
    }
    debug("Mining result bytes - poke length: " + std::to_string(step->poke.size()) +
          ", nonce length: " + std::to_string(step->nonce.size()));
    return hand_over(*step, poke_out, poke_len_out, nonce_out, nonce_len_out);
  });
}
