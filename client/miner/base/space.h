#pragma once
// A plot space of a plot-space coin. No type of this client implements it;
// the wrapper passes lists of spaces on to a front end.

#include <cstdint>
#include <string>
#include <vector>

#include "entity/plot_file.h"

namespace client::miner::base {

class Space {
 public:
  virtual ~Space() = default;

  virtual void Close() = 0;
  virtual std::uint64_t GetCapacity() const = 0;
  virtual std::int64_t GetFileCount() const = 0;
  virtual std::string GetLoadingInfo() const = 0;
  virtual std::string GetPath() const = 0;
  virtual std::vector<entity::PlotFile> GetPlotFiles() const = 0;
  virtual std::uint64_t GetRealCapacity() const = 0;
  virtual std::int64_t GetScanConsume() const = 0;
  virtual std::int64_t GetScanTime() const = 0;
  virtual bool IsLoadingComplete() const = 0;
};

}  // namespace client::miner::base
