/*
 * Gives Miner's optional operations bodies that do nothing and report an empty success, zero, an
 * empty list or empty params, so a coin overrides only what it uses.
 */
#include "miner/base/miner.h"

#include <nlohmann/json.hpp>

namespace client::miner::base {

Status Miner::AddPath(const std::string&) { return {}; }
Status Miner::AddPlotPath(const entity::Params&) { return {}; }
// Converts to a successful Result holding a JSON null, not to an error.
Result Miner::Advance(const entity::Params&) { return nullptr; }
void Miner::EnterGUI() {}
std::int64_t Miner::GetMaxScanConsume() { return 0; }
std::vector<std::shared_ptr<Space>> Miner::GetSpaces() { return {}; }
void Miner::LoadDone() {}
void Miner::RecvBinaryMessage(const server::basic::Binary&) {}
void Miner::ReleaseLock() {}
Status Miner::RemovePlotFile(const entity::Params&) { return {}; }
Status Miner::RemovePlotPath(const entity::Params&) { return {}; }
void Miner::ScanPath() {}
void Miner::Stop() {}
entity::Params Miner::GantryInformation() { return {}; }

}  // namespace client::miner::base
