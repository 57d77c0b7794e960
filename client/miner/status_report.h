#pragma once
// The status report: the miner's fields with the client's own entries added,
// as the JSON text of a one-element array, signed with the current job.

#include <cstdint>
#include <string>

#include "config/mining_config.h"
#include "miner/base/miner.h"
#include "miner/base/mining_info.h"
#include "miner/host_metrics.h"
#include "utils/value.h"

namespace client::miner {

struct StatusReport {
  std::string body;       // JSON of [fields], keys sorted
  std::string signature;  // the first 20 hexadecimal characters of MD5(sign key ‖ body)
  std::uint32_t jobId = 0;
};

// Adds the report's entries to `fields` (replacing entries of the same key).
StatusReport BuildStatusReport(utils::Map fields, const config::MiningConfig& config, base::Miner& miner,
                               const base::MiningInfo& job, const HostMetrics& metrics);

}  // namespace client::miner
