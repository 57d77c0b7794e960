/*
 * A fresh record is built for each job, and it is returned only if Parse succeeds.
 */
#include "miner/chain/parse_mining_info.h"

namespace client::miner::chain {

std::expected<std::shared_ptr<const MiningInfo>, std::string> ParseMiningInfo(server::basic::Job job,
                                                                             const pkg::nock::api::Engine& engine) {
  auto info = std::make_shared<MiningInfo>(engine);
  if (auto parsed = info->Parse(std::move(job)); !parsed) return std::unexpected(std::move(parsed.error()));
  return info;
}

}  // namespace client::miner::chain
