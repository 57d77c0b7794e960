#include "miner/chain/parse_mining_info.h"

#include "miner/chain/nock/mining_info.h"

namespace client::miner::chain {

std::shared_ptr<const base::MiningInfo> ParseMiningInfo(const base::Incoming& value,
                                                        const pkg::nock::api::Engine& engine) {
  auto info = std::make_shared<nock::MiningInfo>(engine);
  (void)info->Parse(value);
  return info;
}

}  // namespace client::miner::chain
