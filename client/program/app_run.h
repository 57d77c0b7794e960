#pragma once
// The application run: start-up from the configuration file and the flags,
// the console loop, and the shutdown after the first stop signal.

#include <expected>
#include <string>
#include <string_view>

#include "config/mining_config.h"
#include "platform/program_stop.h"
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
// cannot be read or parsed, is not a regular file of at most 1 MiB, or holds
// a value of the wrong type or one no miner runs with, is refused with
// "Parser <file> error. <reason>".
std::expected<Startup, std::string> StartupConfig(const Flags& flags, const std::string& hostName);

// Applies the `http` flag: "host:port" or a port; a text that isn't a
// decimal integer counts as 0. A port other than 0 enables the server.
void ApplyHttpFlag(const std::string& http, config::HttpSection& section);

// Runs until the program's stop is asked for (a stop signal, a forced
// upgrade), then stops everything it started, in order, and gives the status
// the program ends with; a stop asked for during start-up starts no miner.
// A refused configuration ends it at start-up like a bad flag (status 2, with
// the flag list of `program`). Nothing it started outlives it.
int AppRun(std::string_view program, const Flags& flags, platform::ProgramStop& stop);

}  // namespace client::program
