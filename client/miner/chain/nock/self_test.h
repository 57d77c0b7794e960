#pragma once
// The known-answer test of an engine miner: a built-in task and nonce for
// which the kernel the engine carries returns a known proof poke. The vector
// is a build input that goes with the kernel.

#include <cstdint>
#include <functional>
#include <string>

#include "pkg/nock/api/nock_miner.h"

namespace client::miner::chain::nock {

struct SelfTestVector {
  std::uint32_t jobId = 0;
  // Base58 (Bitcoin alphabet) of jam bytes.
  std::string blockHeader;
  std::string version;
  std::string target;
  std::string nonce;
  std::int32_t powLen = 0;
  // SHA-256 of the proof poke, 64 lower-case hexadecimal characters.
  std::string expectedDigest;
};

// The vector of the kernel this build embeds.
const SelfTestVector& BuiltInSelfTest();

// Runs the vector's attempt on the miner: true when it gave the known poke.
// A failed attempt or another poke stops the process, since an engine that
// computes wrong proofs must not mine, unless `interrupted`, asked after the
// attempt, says that it may have been cut short: then the attempt proves
// nothing and the answer is false.
bool VerifyMiner(const pkg::nock::api::NockMiner& miner, const SelfTestVector& vector,
                 const std::function<bool()>& interrupted);

}  // namespace client::miner::chain::nock
