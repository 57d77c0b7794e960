#pragma once
// The console program's main loop: the start banner, the API key's form
// check, the miner wrapper's start, then the wait for a stop signal.

#include <csignal>
#include <string>
#include <string_view>

#include "config/mining_config.h"
#include "miner/base/api.h"

namespace client::platform {

// Every character but the last four as "*"; a key of four characters or
// fewer shows only asterisks.
std::string MaskApiKey(std::string_view key);

// The start banner for the configuration.
std::string StartBanner(const config::MiningConfig& config);

// SIGINT and SIGTERM with their default actions, blocked in every thread so
// that they are taken by sigwait alone. Call before any thread starts.
sigset_t BlockStopSignals();

// From now on the next SIGINT or SIGTERM ends the process with status 1,
// whatever the other threads are doing.
void ExitOnNextStopSignal(const sigset_t& stopSignals);

// Prints the banner, checks the key, starts the wrapper and waits for SIGINT
// or SIGTERM (blocked by BlockStopSignals); then releases the wrapper.
void Run(const config::MiningConfig& config, miner::base::Api& api, const sigset_t& stopSignals);

}  // namespace client::platform
