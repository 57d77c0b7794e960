#pragma once
// The job the mining threads mine, and the one it replaced. A job on which
// the engine fails before any attempt has succeeded cannot be mined (its
// input is too large for the engine, or the engine does not take it), and
// gives way to the job it replaced, so that a bad job never stops mining.

#include <memory>
#include <mutex>

#include "miner/chain/nock/mining_info.h"

namespace client::miner::chain::nock {

class CurrentJob {
 public:
  std::shared_ptr<const MiningInfo> Load() const;
  // Makes `job` current; the current one becomes the one to go back to.
  // True when there was one.
  bool Replace(std::shared_ptr<const MiningInfo> job);
  // An attempt on `job` succeeded: it can be mined, and is never refused.
  void Mined(const std::shared_ptr<const MiningInfo>& job);
  // Goes back to the job that `job` replaced (none when it replaced none)
  // when `job` is current and no attempt on it has succeeded. True when it
  // did: only the first of the threads that fail on the job refuses it.
  bool Refuse(const std::shared_ptr<const MiningInfo>& job);

 private:
  struct Entry {
    std::shared_ptr<const MiningInfo> job;
    bool mined = false;  // an attempt on the job succeeded
  };

  mutable std::mutex mu_;  // guards what follows
  Entry current_;
  Entry previous_;
};

}  // namespace client::miner::chain::nock
