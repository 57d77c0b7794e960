#pragma once
// The job the mining threads mine, and the one to go back to. A job on which
// the engine fails before any attempt has succeeded cannot be mined (its
// input is too large for the engine, or the engine does not take it), and
// gives way to the last job that was mined, so that a bad job never stops
// mining, however many bad ones come in a row. Until a job has been mined
// the one to go back to is the last one replaced, untried as it may be.

#include <memory>
#include <mutex>

#include "miner/chain/nock/mining_info.h"

namespace client::miner::chain::nock {

class CurrentJob {
 public:
  std::shared_ptr<const MiningInfo> Load() const;
  // Makes `job` current. True when there was one.
  bool Replace(std::shared_ptr<const MiningInfo> job);
  // An attempt on `job` succeeded: it can be mined, and is never refused.
  void Mined(const std::shared_ptr<const MiningInfo>& job);
  // Goes back to the job to go back to (none when there is none) when `job`
  // is current and no attempt on it has succeeded. True when it did: only
  // the first of the threads that fail on the job refuses it.
  bool Refuse(const std::shared_ptr<const MiningInfo>& job);

 private:
  struct Entry {
    std::shared_ptr<const MiningInfo> job;
    bool mined = false;  // an attempt on the job succeeded
  };

  mutable std::mutex mu_;  // guards what follows
  Entry current_;
  Entry fallback_;  // the job to go back to
};

}  // namespace client::miner::chain::nock
