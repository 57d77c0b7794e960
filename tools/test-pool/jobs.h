#pragma once
// The jobs the pool sends: the demo's, the stand-in kernel's, and the ones a
// hostile pool sends, which a client must drop and mine on: a job too large
// for a miner's stack and malformed jobs.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "entity/binary_message.h"
#include "message/nock/message.pb.h"

namespace test_pool {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a message as a frame carries them.
Bytes FrameOf(const client::entity::BinaryMessage& message);

// Noun texts of stand-in kernel modes, a job's version: %find finds a proof
// at every attempt; %miss finds none and answers the next nonce at once; %end
// ends the serf thread of the miner it is poked to.
inline constexpr std::string_view kFindMode = "wDdLcyMD";
inline constexpr std::string_view kMissMode = "wG9Lm5sD";
inline constexpr std::string_view kEndMode = "wCtzIwM=";

// The target of the stand-in jobs: [%bn limbs] of the 32 bytes 00 00 00 00
// 00 ff ff ff and 24 bytes ff, so the difficulty 2^24 - 1.
inline constexpr std::string_view kStandInTarget = "gRdzBwj+////G+ON8cZ4Y7wxHhD///9T";

// A binary job frame carrying `job`.
Bytes JobFrame(const nock::MiningInfo& job);

// The demo's job.
Bytes DemoJob();
// The record of job `jobId` for the stand-in kernel in `mode`: block header
// 1, as a jam, and kStandInTarget.
nock::MiningInfo StandInRecord(std::uint32_t jobId, std::string_view mode = kFindMode);
// Job `jobId` for the stand-in kernel in `mode`.
Bytes StandInJob(std::uint32_t jobId = 1, std::string_view mode = kFindMode);

// Job `jobId` for the stand-in kernel (%find) whose block header is an atom
// of `headerBytes` bytes: more than a miner's stack holds once it is larger
// than the stack (671,088 words, 5 MiB, with NOCK_MEM_RATIO=1).
Bytes TooLargeJob(std::uint32_t jobId, std::size_t headerBytes);

// Job `jobId` for the stand-in kernel (%find) whose block header is the
// chain [0 [0 ... [0 0]]] of `cells` cells: 3 words a cell, 4 bits of jam.
// From about 224,000 cells it is more than a miner's stack holds with
// NOCK_MEM_RATIO=1, and up to 393,215 its text stays within the 256 KiB a
// client takes.
Bytes DeepHeaderJob(std::uint32_t jobId, std::size_t cells);

// A binary job cut off after its type field, the text {"method":"job"}
// (a JSON job carries no record), and job 3 with pow_len -1.
std::vector<Bytes> MalformedJobs();

}  // namespace test_pool
