#pragma once
// The application run: start-up from the configuration file and the flags,
// the console loop, and the shutdown after the first stop signal.

#include <csignal>
#include <string>

#include "config/mining_config.h"
#include "program/flags.h"

namespace client::program {

// The configuration of the file and the flags, with the defaults filled in.
// `hostName` stands in for an empty miner name.
config::MiningConfig StartupConfig(const Flags& flags, const std::string& hostName);

// Applies the `http` flag: "host:port" or a port; a text that isn't a
// decimal integer counts as 0. A port other than 0 enables the server.
void ApplyHttpFlag(const std::string& http, config::HttpSection& section);

// Returns after the first SIGINT or SIGTERM, once the wrapper is stopped; the
// second one ends the process with status 1 at any moment after the first.
void AppRun(const Flags& flags, const sigset_t& stopSignals);

}  // namespace client::program
