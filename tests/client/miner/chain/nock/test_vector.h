#pragma once
// A self-test vector for the fake engine: job 4242 with nonce "n0" gives the
// poke "abc", whose SHA-256 is the FIPS 180-2 example.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/fake_engine.h"
#include "miner/chain/nock/self_test.h"
#include "utils/base58.h"
#include "utils/base64.h"

namespace test_support {

inline std::string Base58Of(std::string_view text) { return client::utils::Base58Encode(Bytes(text.begin(), text.end())); }

inline client::miner::chain::nock::SelfTestVector TestVector() {
  return {.jobId = 4242,
          .blockHeader = Base58Of("hdr"),
          .version = Base58Of("ver"),
          .target = Base58Of("tgt"),
          .nonce = Base58Of("n0"),
          .powLen = 64,
          .expectedDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"};
}

// Answers the vector's attempt as the engine must; false for any other task.
inline bool AnswerSelfTest(const nlohmann::json& task, const std::string& nonce, Bytes& poke) {
  if (task["job_id"] != 4242) return false;
  if (nonce == client::utils::Base64Encode(std::string_view("n0")) &&
      task["block_header"] == client::utils::Base64Encode(std::string_view("hdr"))) {
    poke = {'a', 'b', 'c'};
  }
  return true;
}

}  // namespace test_support
