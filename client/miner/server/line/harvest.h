#pragma once
// The relay's harvest table: for each chain the relay reports, whether
// harvesting is enabled. Process-wide; any thread may read it.

#include <map>
#include <string>

namespace client::miner::server::line {

void RecordHarvest(const std::string& chain, bool enable);
std::map<std::string, bool> Harvest();

}  // namespace client::miner::server::line
