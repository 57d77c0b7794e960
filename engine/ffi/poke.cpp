/*
 * Turns a decoded task and a nonce into one candidate poke of the miner's serf, and the kernel's
 * answer into a MiningResult. mining_step draws or decodes the nonce and takes the task's noun
 * fields from the miner's task cache within the serf's remaining room. It then builds the
 * candidate, releases the cache lock, pokes and parses the effects. Every poke goes through
 * poke_timed and poke_candidate, which pin the thread, block on the answer and report a vanished
 * request loop as SERF_ENDED. mining_once and mining_loop wrap mining_step with payload decoding,
 * status codes, cancellation and nonce chaining.
 */
#include "ffi/poke.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "ffi/base64.h"
#include "ffi/cpu.h"
#include "ffi/slab.h"
#include "ffi/utf8.h"
#include "nockhost/app/wire.h"
#include "nockhost/kernel/form/serf_loop.h"
#include "vm/interpreter/hints.h"
#include "vm/log.h"

namespace ffi::poke {
namespace {

using nockhost::noun::error::HostError;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

// [version [block_header [nonce [target pow_len]]]] as the root of a new
// slab; a pow_len of 2^63 or more is no direct atom and fails.
std::expected<NounSlab, std::string> candidate(const MiningData& data, const NounSlab& nonce) {
  // D() builds only direct atoms, so pow_len is checked against DIRECT_MAX before any slab work is
  // done.
  if (data.pow_len > vm::noun::DIRECT_MAX) {
    return std::unexpected("pow_len " + std::to_string(data.pow_len) + " does not fit a direct atom");
  }
  NounSlab slab;
  const Noun header = slab.copy_into(data.block_header.root());
  const Noun version = slab.copy_into(data.version.root());
  const Noun target = slab.copy_into(data.target.root());
  const Noun nonce_copy = slab.copy_into(nonce.root());
  // The order of arguments to new_tuple, not the order of the copies, fixes the layout, with
  // version outermost.
  slab.set_root(Cell::new_tuple(slab, {version, header, nonce_copy, target, D(data.pow_len)}));
  return slab;
}

protocol::ErrorInfo error_info(std::string text) { return protocol::ErrorInfo{std::move(text)}; }

bool debug_enabled() { return vm::log::enabled(vm::log::Level::Debug); }

// Uses %.*s with an explicit length because a string_view need not be null-terminated.
void print_serf_ended() { std::fprintf(stderr, "%.*s\n", static_cast<int>(SERF_ENDED.size()), SERF_ENDED.data()); }

void pin_calling_thread(std::optional<uint64_t> core) {
  if (!core) return;
  if (const auto pinned = cpu::pin_thread_to_core(*core); !pinned) {
    debug("Failed to set CPU affinity to core " + std::to_string(*core) + ": " + pinned.error());
  }
}

// Pokes the candidate and waits, as poke_candidate does, with the event
// "mining once cost time: " after an answer.
std::expected<NounSlab, std::string> poke_timed(const SerfHandle& serf, NounSlab cause,
                                                std::optional<uint64_t> core) {
  // The timing spans pinning, the poke and the wait. The event is emitted only when the poke
  // succeeded and debug logging is on.
  const auto start = std::chrono::steady_clock::now();
  auto effects = poke_candidate(serf, std::move(cause), core);
  if (effects && debug_enabled()) {
    debug("mining once cost time: " +
          vm::interpreter::hints::format_duration(std::chrono::steady_clock::now() - start));
  }
  return effects;
}

// The step's nonce: drawn when the text is blank, else decoded within `room`
// words.
std::expected<NounSlab, std::string> step_nonce(const std::string& text, uint64_t room) {
  // Blank text means that no nonce was supplied. Otherwise the base64 text is decoded into a slab
  // that may take at most room words.
  if (utf8::is_blank(text)) return protocol::random_nonce_noun();
  return slab::slab_from_base64(text, room);
}

// The step's failure for a part that did not decode: refused, after its
// line, when it ran out of the serf's `free` room.
NockMinerError decoding_failure(std::string text, uint64_t free) {
  // Only the exact OUT_OF_ROOM text becomes the printed refusal; any other text passes through
  // unchanged.
  if (text == slab::OUT_OF_ROOM) return error_info(refuse_out_of_room("poke", free));
  return error_info(std::move(text));
}

}  // namespace

nockhost::app::wire::PokeWire candidate_wire() {
  return {"miner", 1, {nockhost::app::wire::WireTag::text("candidate")}};
}

void debug(std::string_view message) { vm::log::emit(vm::log::Level::Debug, kTarget, message); }

NounSlab atom_slab(std::span<const uint8_t> bytes) {
  NounSlab slab;
  slab.set_root(vm::noun::Atom::from_le_bytes(slab, bytes));
  return slab;
}

bool report_serf_ended(const NockMiner& miner) {
  if (!miner.serf_handle->has_ended()) return false;
  print_serf_ended();
  return true;
}

std::expected<NounSlab, std::string> mine_candidate(std::shared_ptr<const SerfHandle> serf, const MiningData& data,
                                                    std::optional<NounSlab> nonce, std::optional<uint64_t> core) {
  // With no nonce given, random_nonce_noun draws one and prints each Belt it draws.
  if (!nonce) nonce = protocol::random_nonce_noun();
  auto cause = candidate(data, *nonce);
  if (!cause) return std::unexpected(std::move(cause.error()));
  return poke_timed(*serf, std::move(*cause), core);
}

std::string refuse_out_of_room(std::string_view request, uint64_t free) {
  std::string reason = "its nouns take more than the " + std::to_string(free) + " words that are free";
  nockhost::kernel::form::print_refusal(request, reason);
  return reason;
}

std::expected<NounSlab, std::string> poke_candidate(const SerfHandle& serf, NounSlab cause,
                                                    std::optional<uint64_t> core) {
  pin_calling_thread(core);
  auto effects = serf.poke(candidate_wire(), std::move(cause)).wait();
  if (effects) return std::move(*effects);
  // Both mean the request loop is gone: it refused the request, or let it go
  // unanswered as it ended.
  const auto kind = effects.error().kind();
  // Any other host error is passed on as its display text, without the SERF_ENDED line.
  if (kind != HostError::Kind::SerfMPSCError && kind != HostError::Kind::OneshotChannelError) {
    return std::unexpected(effects.error().display());
  }
  print_serf_ended();
  return std::unexpected(std::string(SERF_ENDED));
}

std::expected<MiningResult, NockMinerError> mining_step(const NockMiner& miner,
                                                        const payload::NewMiningTaskPayload& task,
                                                        std::string nonce_text) {
  const std::shared_ptr<const SerfHandle> serf = miner.serf_handle;
  // room is read once. The same free value bounds the nonce decode, the fields decode and any
  // refusal text.
  const uint64_t free = serf->room();
  const auto nonce = step_nonce(nonce_text, free);
  if (!nonce) return std::unexpected(decoding_failure(nonce.error(), free));
  // The fields get whatever room the nonce left. std::min stops the subtraction from wrapping:
  // free 100 and a 120-word nonce leave 0, not a huge value.
  auto fields = miner.task_cache.fields(task, free - std::min(free, nonce->words()));
  if (!fields) return std::unexpected(decoding_failure(std::move(fields.error()), free));
  if (debug_enabled()) debug("mining_data: " + protocol::mining_data_to_string(fields->data));
  auto cause = candidate(fields->data, *nonce);
  // The cache lock, taken by fields(), is held until the candidate is built and released before
  // the poke, so it is not held while the thread waits on the serf.
  fields->lock.unlock();
  if (!cause) return std::unexpected(error_info(std::move(cause.error())));

  auto effects = poke_timed(*serf, std::move(*cause), miner.cpu_core());
  if (!effects) return std::unexpected(error_info(std::move(effects.error())));
  auto result = protocol::parse_mine_result(std::move(*effects));
  if (!result) return std::unexpected(error_info(std::move(result.error())));
  return std::move(*result);
}

std::expected<MiningResult, NockMinerError> mining_loop(const NockMiner& miner,
                                                        const payload::NewMiningTaskPayload& task,
                                                        std::string nonce_text) {
  // The cancel counter is sampled once. A cancel made at any later point, even during the first
  // step, ends the loop when that step returns, and the step's result is discarded.
  const uint64_t cancels = miner.cancels();
  for (;;) {
    auto result = mining_step(miner, task, std::move(nonce_text));
    if (miner.cancels() != cancels) return std::unexpected(error_info("mining cancelled"));
    // A failure or a found block, shown by a nonempty poke, ends the loop. Otherwise the kernel's
    // returned nonce, re-encoded as base64, seeds the next step.
    if (!result || !result->poke.empty()) return result;
    // No effects at all leave no next nonce: the next step draws one.
    nonce_text = base64::encode(result->nonce);
  }
}

std::expected<MiningResult, int32_t> mining_once(const NockMiner& miner, std::span<const uint8_t> payload,
                                                 std::string nonce_text) {
  auto task = payload::decode_mining_payload(payload);
  if (!task) return std::unexpected(-2);
  if (debug_enabled()) {
    debug("mining_task_payload: " + payload::debug_string(*task));
    debug("nonce_str: " + nonce_text);
  }
  auto result = mining_step(miner, *task, std::move(nonce_text));
  if (!result) {
    if (debug_enabled()) debug("Mining once failed: " + protocol::debug_string(result.error()));
    return std::unexpected(-4);
  }
  return std::move(*result);
}

}  // namespace ffi::poke
