#pragma once
// The mining step: a task and a nonce become one candidate poke of a miner's
// kernel, and the kernel's answer becomes the step's two byte strings.
//
// The candidate is [version [block_header [nonce [target pow_len]]]], poked on
// the wire /miner/1/candidate; the calling thread sleeps until the serf thread
// answers. Engine log events of a step (DEBUG, target "ffi::poke"), in order:
// "mining_data: ", "Failed to set CPU affinity to core " (when pinning fails),
// "mining once cost time: " (after a poke that was answered).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ffi/miner.h"
#include "ffi/payload.h"
#include "ffi/protocol.h"
#include "nockhost/app/wire.h"
#include "nockhost/noun/slab.h"

namespace ffi::poke {

using nockhost::kernel::form::SerfHandle;
using nockhost::noun::slab::NounSlab;
using protocol::MiningData;
using protocol::MiningResult;
using protocol::NockMinerError;

inline constexpr std::string_view kTarget = "ffi::poke";

void debug(std::string_view message);

// The text of every mining call on a miner whose serf thread has ended.
inline constexpr std::string_view SERF_ENDED = "the miner's serf thread has ended";

// Whether the miner's serf thread has ended; when it has, after the line
// SERF_ENDED on standard error.
bool report_serf_ended(const NockMiner& miner);

// A slab whose root is the atom of `bytes`, least significant first (0 for
// none).
NounSlab atom_slab(std::span<const uint8_t> bytes);

// /miner/1/candidate, the wire of every mining poke.
nockhost::app::wire::PokeWire candidate_wire();

// Pins the calling thread to `core` when one is given (a failure is only
// logged: "Failed to set CPU affinity to core 3: <reason>"), pokes `cause` on
// the wire /miner/1/candidate and waits: the kernel's effects, or the text of
// the failure, SERF_ENDED (after that line on standard error) when the serf
// thread ended before it answered.
std::expected<NounSlab, std::string> poke_candidate(const SerfHandle& serf, NounSlab cause,
                                                    std::optional<uint64_t> core);

// Pokes the candidate of `data` and `nonce` (drawn, five "random: " lines,
// when none is given) and waits, as poke_candidate does. A pow_len of 2^63 or
// more cannot be a direct atom and fails the poke before it is sent.
std::expected<NounSlab, std::string> mine_candidate(std::shared_ptr<const SerfHandle> serf, const MiningData& data,
                                                    std::optional<NounSlab> nonce, std::optional<uint64_t> core);

// Refuses a request found, before all of its nouns were read, to need more
// than the serf's `free` words: prints the serf's refusal line for `request`
// and returns its reason.
std::string refuse_out_of_room(std::string_view request, uint64_t free);

// One step: decodes the nonce text (drawn when blank) and the task's three
// noun texts (once for as long as the miner's steps bring the same texts),
// pokes, and reads the answer. Decoding stops once the nouns would take more
// than the serf's free room, after the line "serf: poke refused: ..." on
// standard error. Every failure is ErrorInfo with the failing part's text.
std::expected<MiningResult, NockMinerError> mining_step(const NockMiner& miner,
                                                        const payload::NewMiningTaskPayload& task,
                                                        std::string nonce_text);

// The loop of nock_miner_mining_all: steps from `nonce_text` on, each later
// one from the nonce the kernel handed back (drawn when it handed back none),
// until one finds a block. A cancel of the miner made while it loops ends it
// after the current step with ErrorInfo("mining cancelled").
std::expected<MiningResult, NockMinerError> mining_loop(const NockMiner& miner,
                                                        const payload::NewMiningTaskPayload& task,
                                                        std::string nonce_text);

// The body of nock_miner_mining_once: the status -2 for a payload that is
// not a task, -4 for a failed step (after the event "Mining once failed: ").
// Emits "mining_task_payload: " and "nonce_str: " before the step's events.
std::expected<MiningResult, int32_t> mining_once(const NockMiner& miner, std::span<const uint8_t> payload,
                                                 std::string nonce_text);

}  // namespace ffi::poke
