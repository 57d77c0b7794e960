#pragma once
// A found proof as the pool takes it: a binary message of type Proof holding
// the submit request, enclosed in a binary request.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace client::miner::chain::nock {

using Bytes = std::vector<std::uint8_t>;

struct Submission {
  std::uint32_t jobId = 0;
  Bytes nonce;      // jam bytes of the attempt's nonce
  Bytes result;     // jam bytes of the proof poke
  Bytes nextNonce;  // jam bytes of the nonce the engine reported
  std::string minerName;
};

// The 32-bit type 1 and the request as one length-prefixed Protocol Buffers
// message, ready for a binary request to enclose; an error text when the
// request cannot be encoded.
std::expected<Bytes, std::string> EncodeSubmission(const Submission& submission);

}  // namespace client::miner::chain::nock
