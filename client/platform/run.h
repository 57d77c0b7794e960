#pragma once
// The console program's main loop: the start banner, the API key's form
// check, the miner wrapper's start, then the wait for the program's stop.

#include <csignal>
#include <string>
#include <string_view>

#include "config/mining_config.h"
#include "miner/base/api.h"
#include "platform/program_stop.h"

namespace client::platform {

// Every character but the last four as "*"; a key of four characters or
// fewer shows only asterisks.
std::string MaskApiKey(std::string_view key);

// The start banner for the configuration.
std::string StartBanner(const config::MiningConfig& config);

// SIGINT and SIGTERM with their default actions, blocked in every thread so
// that they are taken by sigwait alone. Call before any thread starts.
sigset_t BlockStopSignals();

// Prints the banner, checks the key, starts the wrapper and waits until the
// program's stop is asked for; then releases the wrapper. Gives the stop's
// status.
int Run(const config::MiningConfig& config, miner::base::Api& api, ProgramStop& stop);

}  // namespace client::platform
