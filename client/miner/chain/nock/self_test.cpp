/*
 * Runs the built-in known-answer attempt on an engine miner. The vector's Base58 jam bytes are
 * turned into Base64 noun text, and the task is encoded through EncodeTask, the same path real
 * jobs take. The SHA-256 hex of the returned poke is then compared with the expected digest.
 */
#include "miner/chain/nock/self_test.h"

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "logging/logging.h"
#include "miner/chain/nock/task.h"
#include "utils/base58.h"
#include "utils/base64.h"
#include "utils/hex.h"

namespace client::miner::chain::nock {
namespace {

// Aborts without unwinding, so no destructor or engine miner cleanup runs; the message goes to
// stderr first.
[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

// A Base58 text of jam bytes as noun text.
std::string NounText(std::string_view base58) {
  // A vector that fails to decode is a fault of the build itself, so the process ends.
  const auto bytes = utils::Base58Decode(base58);
  if (!bytes) Die("self-test vector: " + bytes.error());
  return utils::Base64Encode(*bytes);
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  return utils::LowerHex(digest);
}

}  // namespace

bool VerifyMiner(const pkg::nock::api::NockMiner& miner, const SelfTestVector& vector,
                 const std::function<bool()>& interrupted) {
  const std::string task = EncodeTask({.jobId = vector.jobId,
                                       .blockHeader = NounText(vector.blockHeader),
                                       .version = NounText(vector.version),
                                       .target = NounText(vector.target),
                                       .powLen = vector.powLen});
  const std::string nonce = NounText(vector.nonce);
  // The task's JSON text and the nonce's noun text are passed as raw byte spans of those strings.
  const auto output = miner.MiningOnce(std::span(reinterpret_cast<const std::uint8_t*>(task.data()), task.size()),
                                       std::span(reinterpret_cast<const std::uint8_t*>(nonce.data()), nonce.size()));
  if (!output) {
    // The interruption check is asked only after a failure, so an attempt that completes correctly
    // counts even if a cancel overlapped it.
    if (interrupted()) return false;
    std::fprintf(stderr, "MiningOnce error: %s\n", output.error().c_str());
    Die(output.error());
  }
  // The digest is taken over the poke's bytes exactly as the engine returned them.
  const std::string digest = Sha256Hex(output->result);
  if (digest != vector.expectedDigest) {
    if (interrupted()) return false;
    Die("Expected result hash " + vector.expectedDigest + ", got " + digest);
  }
  logging::CPrint(logging::kDebug, "Verify miner success");
  return true;
}

}  // namespace client::miner::chain::nock
