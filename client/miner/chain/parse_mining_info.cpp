#include "miner/chain/parse_mining_info.h"

namespace client::miner::chain {

std::shared_ptr<const MiningInfo> ParseMiningInfo(server::basic::Job job, const pkg::nock::api::Engine& engine) {
  auto info = std::make_shared<MiningInfo>(engine);
  (void)info->Parse(std::move(job));
  return info;
}

}  // namespace client::miner::chain
