#include "miner/chain/nock/mining_info.h"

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

bool MiningInfo::IsSame(const MiningInfo& other) const {
  return info_.job_id() == other.info_.job_id() && info_.block_header() == other.info_.block_header() &&
         info_.target() == other.info_.target();
}

base::Status MiningInfo::Parse(server::basic::Job job) {
  if (!job.record) return {};
  if (!*job.record) return std::unexpected(job.record->error());
  info_ = std::move(**job.record);
  const auto bytes = pkg::nock::api::TargetToBytes(info_.target(), *engine_);
  if (!bytes || bytes->size() < 8) return {};
  std::uint64_t difficulty = 0;
  for (int i = 0; i < 8; ++i) difficulty = difficulty << 8 | (*bytes)[i];
  target_ = difficulty;
  return {};
}

}  // namespace client::miner::chain::nock
