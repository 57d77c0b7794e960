#pragma once
// The client's door into the mining engine library. Each operation wraps one
// exported function: byte strings go in by pointer and length, texts as
// terminated copies; a status other than success becomes an error with a
// fixed text, which names the status and what the library's header says it
// means; every buffer the engine hands out is copied into the client's memory
// and released at once, so nothing of the engine's memory outlives a call.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/nock/api/engine.h"

namespace client::pkg::nock::api {

using Bytes = std::vector<std::uint8_t>;
using Error = std::string;

// The two outputs of one mining step.
struct MiningOutput {
  Bytes result;     // the proof poke's jam bytes; empty when no block was found
  Bytes nextNonce;  // the nonce to go on from (or the winning one); may be empty
};

// One engine miner. Move-only; closing is not synchronised with calls in
// progress, so the owner closes it only when no other call can run.
class NockMiner {
 public:
  NockMiner(const NockMiner&) = delete;
  NockMiner& operator=(const NockMiner&) = delete;
  NockMiner(NockMiner&& other) noexcept;
  NockMiner& operator=(NockMiner&& other) noexcept;
  ~NockMiner();

  // Releases the engine miner once; later calls do nothing.
  void Close();

  // An empty nonce lets the engine draw one.
  std::expected<MiningOutput, Error> MiningOnce(std::span<const std::uint8_t> task,
                                                std::span<const std::uint8_t> nonce) const;
  // Safe from another thread while an attempt runs; fails when nothing ran.
  std::expected<void, Error> Cancel() const;
  std::expected<Bytes, Error> Mining(std::span<const std::uint8_t> cause) const;
  // Whether the miner's serf thread has ended: no mining call on it can
  // succeed again, and only a new engine miner mines. A failed step cannot
  // tell, since -4 from nock_miner_mining_once means any failed step; the
  // question is nock_miner_mining with an empty cause, which a miner whose
  // serf has ended answers with -4 before it reads its input, and a live one
  // refuses with -3 before it pokes anything.
  std::expected<bool, Error> SerfHasEnded() const;
  std::expected<std::string, Error> MiningAll(std::string_view task, std::string_view nonce) const;
  std::expected<MiningOutput, Error> MiningOnceBytes(std::span<const std::uint8_t> header,
                                                     std::span<const std::uint8_t> version,
                                                     std::span<const std::uint8_t> target,
                                                     std::span<const std::uint8_t> nonce,
                                                     std::uint64_t powLen) const;
  std::expected<void, Error> SetCpuAffinity(std::uint64_t core) const;

 private:
  friend std::expected<NockMiner, Error> NewNockMiner(std::int32_t core, const Engine& engine);
  NockMiner(const Engine& engine, ::NockMiner* ptr) : engine_(&engine), ptr_(ptr) {}

  const Engine* engine_;
  ::NockMiner* ptr_;  // the engine's miner handle; null once closed
};

// Blocks until the miner's kernel has booted; core −1 means no pinning.
std::expected<NockMiner, Error> NewNockMiner(std::int32_t core, const Engine& engine);

// The target's bytes, most significant first.
std::expected<Bytes, Error> TargetToBytes(std::string_view target, const Engine& engine);

// A fresh random nonce as noun text.
std::expected<std::string, Error> RandomNonce(const Engine& engine);

// The CPUs this process may use: its control group's CPU limit, else its
// affinity mask, else the online processors; at least 1.
std::int64_t LogicalCpuCount(const Engine& engine);

}  // namespace client::pkg::nock::api
