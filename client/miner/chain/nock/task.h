#pragma once
// The mining task the engine reads: a JSON object with the keys
// "block_header", "job_id", "pow_len", "target" and "version", in that order.

#include <cstdint>
#include <string>

#include "miner/chain/nock/mining_info.h"

namespace client::miner::chain::nock {

struct Task {
  std::uint64_t jobId = 0;
  std::string blockHeader;  // noun texts
  std::string version;
  std::string target;
  std::int64_t powLen = 0;
};

// The task's JSON text. Texts that are not UTF-8 have the bad bytes replaced,
// so encoding never fails.
std::string EncodeTask(const Task& task);

Task TaskOf(const MiningInfo& job);

}  // namespace client::miner::chain::nock
