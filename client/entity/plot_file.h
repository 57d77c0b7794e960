#pragma once
// The plot-file record of plot-space coins. This client fills none; the miner
// wrapper only passes lists of them on to a front end.

#include <any>
#include <cstdint>
#include <functional>
#include <string>

#include "utils/value.h"

namespace client::entity {

struct PlotFile {
  std::string FileName;
  std::uint32_t Size = 0;
  std::int64_t FileSize = 0;
  std::string PublicKey;
  std::string FarmerPublicKey;
  std::string ErrorInfo;
  bool Invalid = false;
  std::int64_t UploadTime = 0;
  std::int64_t ProveTime = 0;
  bool LimitLuckInvalid = false;
  std::string MassTarget;
  std::any File;
  std::function<utils::Map(const std::any&)> Export;
};

}  // namespace client::entity
