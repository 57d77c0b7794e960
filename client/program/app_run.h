#pragma once
// The application run: start-up from the configuration file and the flags,
// the console loop, and the shutdown after the first stop signal.

#include <csignal>
#include <expected>
#include <string>
#include <string_view>

#include "config/mining_config.h"
#include "program/flags.h"

namespace client::program {

struct Startup {
  config::MiningConfig config;
  // Nothing was at the configuration file's path: the defaults and the flags
  // serve, and the log says so once it is set up.
  bool fileMissing = false;
};

// The configuration of the file and the flags, with the defaults filled in.
// `hostName` stands in for an empty miner name. A file that exists but
// cannot be read or parsed, or holds a value of the wrong type or one no
// miner runs with, is refused with "Parser <file> error. <reason>".
std::expected<Startup, std::string> StartupConfig(const Flags& flags, const std::string& hostName);

// Applies the `http` flag: "host:port" or a port; a text that isn't a
// decimal integer counts as 0. A port other than 0 enables the server.
void ApplyHttpFlag(const std::string& http, config::HttpSection& section);

// Returns after the first SIGINT or SIGTERM, once the wrapper is stopped; the
// second one ends the process with status 1 at any moment after the first.
// A refused configuration ends it at start-up like a bad flag (status 2, with
// the flag list of `program`).
void AppRun(std::string_view program, const Flags& flags, const sigset_t& stopSignals);

}  // namespace client::program
