#pragma once
// Turns a job the pool sent into the coin's job record.

#include <expected>
#include <memory>
#include <string>

#include "miner/chain/coin.h"
#include "miner/server/basic/event.h"
#include "pkg/nock/api/engine.h"

namespace client::miner::chain {

// A new record of the job, or the reason the job is none the miner can
// take (see MiningInfo::Parse).
std::expected<std::shared_ptr<const MiningInfo>, std::string> ParseMiningInfo(server::basic::Job job,
                                                                             const pkg::nock::api::Engine& engine);

}  // namespace client::miner::chain
