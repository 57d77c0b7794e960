#pragma once
// What a coin's miner offers the miner wrapper. The operations that only coins
// mining from plot files use (paths, plot files, spaces, scans), and those
// a coin may leave alone, do nothing unless the coin overrides them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/params.h"
#include "miner/base/mining_info.h"
#include "miner/base/space.h"
#include "miner/base/types.h"
#include "miner/server/basic/event.h"

namespace client::miner::base {

class Miner {
 public:
  virtual ~Miner() = default;

  virtual Status AddPath(const std::string& path);
  virtual Status AddPlotPath(const entity::Params& args);
  virtual Result Advance(const entity::Params& args);
  virtual void EnterGUI();
  virtual std::uint64_t GetCapacity() = 0;
  virtual std::int64_t GetMaxScanConsume();
  virtual std::uint64_t GetRealCapacity() = 0;
  virtual std::vector<std::shared_ptr<Space>> GetSpaces();
  virtual void LoadDone();
  virtual entity::Params MinerStatus() = 0;
  // A binary message of a type the pool connection does not handle itself.
  virtual void RecvBinaryMessage(const server::basic::Binary& message);
  virtual void ReleaseLock();
  virtual Status RemovePlotFile(const entity::Params& args);
  virtual Status RemovePlotPath(const entity::Params& args);
  virtual void ScanPath();
  virtual bool ShowMiningInfoLog() = 0;
  virtual Status Start() = 0;
  virtual void Stop();
  virtual void UpdateStatus() = 0;
  virtual entity::Params GantryInformation();
};

// A coin's miner with the type of its job records, so that a job reaches it
// as the record it made, never as another coin's.
template <class Record>
class MinerOf : public Miner {
 public:
  // Takes the job over; the miner keeps the reference.
  virtual Status NewMiningInfo(std::shared_ptr<const Record> info) = 0;
};

}  // namespace client::miner::base
