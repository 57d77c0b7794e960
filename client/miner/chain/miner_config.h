#pragma once
// The settings form a graphical front end shows: scan settings, the plot path
// field, the status fields and the path table, with the front end's labels.

#include "config/mining_config.h"
#include "entity/params.h"

namespace client::miner::chain {

entity::Params GetMinerConfig(const config::MiningConfig& config);

}  // namespace client::miner::chain
