#pragma once
// Turns a job the pool sent into the coin's job record.

#include <memory>

#include "miner/chain/coin.h"
#include "miner/server/basic/event.h"
#include "pkg/nock/api/engine.h"

namespace client::miner::chain {

// A new record of the job. A job without a record (sent as JSON text, or a
// body that did not decode) gives an empty record, as the pool's JSON jobs
// always have.
std::shared_ptr<const MiningInfo> ParseMiningInfo(server::basic::Job job, const pkg::nock::api::Engine& engine);

}  // namespace client::miner::chain
