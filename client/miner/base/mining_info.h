#pragma once
// A coin's job record as the miner wrapper sees it. Reading a job into a
// record and comparing two records are the coin's own, on its record type.

#include <cstdint>
#include <vector>

#include "constDef/coin_name.h"
#include "entity/params.h"
#include "miner/base/types.h"

namespace client::miner::base {

class MiningInfo {
 public:
  virtual ~MiningInfo() = default;

  virtual constDef::CoinName GetChain() const = 0;
  virtual std::uint64_t GetDifficulty() const = 0;
  virtual std::uint64_t GetEvaluationDifficulty() const = 0;
  virtual std::uint32_t GetHeight() const = 0;
  virtual std::uint32_t GetJobId() const = 0;
  virtual entity::Params GetRaw() const = 0;
  // The key of the status report's signature.
  virtual std::vector<std::uint8_t> GetSignKey() const = 0;
  virtual std::int64_t GetUpdateTime() const = 0;
};

}  // namespace client::miner::base
