#pragma once
// Turns what the pool sent as a job into the coin's job record.

#include <memory>

#include "miner/base/mining_info.h"
#include "pkg/nock/api/engine.h"

namespace client::miner::chain {

// A new Nock record parsed from the value; parsing reports no failure, so a
// value that is no job gives an empty record.
std::shared_ptr<const base::MiningInfo> ParseMiningInfo(const base::Incoming& value,
                                                        const pkg::nock::api::Engine& engine);

}  // namespace client::miner::chain
