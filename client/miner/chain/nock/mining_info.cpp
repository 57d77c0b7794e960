#include "miner/chain/nock/mining_info.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "pkg/nock/api/nock_miner.h"

namespace client::miner::chain::nock {

constDef::CoinName MiningInfo::GetChain() const { return constDef::kNock; }
std::uint64_t MiningInfo::GetDifficulty() const { return target_; }
std::uint64_t MiningInfo::GetEvaluationDifficulty() const { return target_; }
std::uint32_t MiningInfo::GetHeight() const { return info_.height(); }
std::uint32_t MiningInfo::GetJobId() const { return info_.job_id(); }
entity::Params MiningInfo::GetRaw() const { return {}; }
std::int64_t MiningInfo::GetUpdateTime() const { return info_.time(); }

std::vector<std::uint8_t> MiningInfo::GetSignKey() const {
  const std::string& header = info_.block_header();
  return {header.begin(), header.end()};
}

bool MiningInfo::IsSame(const base::MiningInfo& other) const {
  const auto* nock = dynamic_cast<const MiningInfo*>(&other);
  if (!nock) {
    std::fputs("IsSame: not a Nock job record\n", stderr);
    std::abort();
  }
  return info_.job_id() == nock->info_.job_id() && info_.block_header() == nock->info_.block_header() &&
         info_.target() == nock->info_.target();
}

base::Status MiningInfo::Parse(const base::Incoming& value) {
  const auto* message = std::get_if<entity::BinaryMessage>(&value);
  if (!message) return {};
  entity::BinaryMessage reader = *message;
  if (!reader.ReadProtoMessage(info_)) return {};
  const auto bytes = pkg::nock::api::TargetToBytes(info_.target(), *engine_);
  if (!bytes || bytes->size() < 8) return {};
  std::uint64_t difficulty = 0;
  for (int i = 0; i < 8; ++i) difficulty = difficulty << 8 | (*bytes)[i];
  target_ = difficulty;
  return {};
}

}  // namespace client::miner::chain::nock
