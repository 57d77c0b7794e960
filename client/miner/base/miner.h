#pragma once
// What a coin's miner offers the miner wrapper. Most operations serve coins
// that mine from plot files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/params.h"
#include "miner/base/mining_info.h"
#include "miner/base/space.h"
#include "miner/base/types.h"

namespace client::miner::base {

class Miner {
 public:
  virtual ~Miner() = default;

  virtual Status AddPath(const std::string& path) = 0;
  virtual Status AddPlotPath(const entity::Params& args) = 0;
  virtual Result Advance(const entity::Params& args) = 0;
  virtual void EnterGUI() = 0;
  virtual std::uint64_t GetCapacity() = 0;
  virtual std::int64_t GetMaxScanConsume() = 0;
  virtual std::uint64_t GetRealCapacity() = 0;
  virtual std::vector<std::shared_ptr<Space>> GetSpaces() = 0;
  virtual void LoadDone() = 0;
  virtual entity::Params MinerStatus() = 0;
  // Takes the job over; the miner keeps the reference.
  virtual Status NewMiningInfo(std::shared_ptr<const MiningInfo> info) = 0;
  virtual void RecvBinaryMessage(const Incoming& message) = 0;
  virtual void ReleaseLock() = 0;
  virtual Status RemovePlotFile(const entity::Params& args) = 0;
  virtual Status RemovePlotPath(const entity::Params& args) = 0;
  virtual void ScanPath() = 0;
  virtual bool ShowMiningInfoLog() = 0;
  virtual Status Start() = 0;
  virtual void Stop() = 0;
  virtual void UpdateStatus() = 0;
  virtual entity::Params GantryInformation() = 0;
};

}  // namespace client::miner::base
