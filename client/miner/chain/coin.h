#pragma once
// The coin this client mines: its job record and the miner that takes it, as
// the coin-independent miner wrapper names them.

#include "miner/base/miner.h"
#include "miner/chain/nock/mining_info.h"

namespace client::miner::chain {

using MiningInfo = nock::MiningInfo;
using Miner = base::MinerOf<MiningInfo>;

}  // namespace client::miner::chain
